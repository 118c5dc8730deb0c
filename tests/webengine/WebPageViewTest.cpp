#include "platform/ui/WebPageView.h"
#include "tests/support/GuiTest.h"

#include <gtest/gtest.h>

namespace {

TEST(WebPageView, MissingHelperProcessIsAnErrorNotAnAbort) {
    const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    EXPECT_THROW(ui::WebPageView view, ui::PageViewError);
    if (saved.isEmpty())
        qunsetenv("QTWEBENGINEPROCESS_PATH");
    else
        qputenv("QTWEBENGINEPROCESS_PATH", saved);
}

} // namespace
