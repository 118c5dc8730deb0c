#include "NewWindowPage.h"

#include <QDesktopServices>

namespace ui {

NewWindowPage::NewWindowPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

bool NewWindowPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) {
    // about:blank is where a scripted window starts; its real address follows.
    if (!isMainFrame || opened_ || url.isEmpty() || url.scheme() == QLatin1String("about"))
        return false;
    opened_ = true;
    QDesktopServices::openUrl(url);
    deleteLater();
    return false;
}

} // namespace ui
