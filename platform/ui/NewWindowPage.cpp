#include "NewWindowPage.h"

#include <QDesktopServices>
#include <QTimer>

namespace ui {

namespace {
// A window the page only writes into never gets an address to hand on.
constexpr int kLifetimeMs = 60000;
} // namespace

NewWindowPage::NewWindowPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {
    QTimer::singleShot(kLifetimeMs, this, &QObject::deleteLater);
}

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
