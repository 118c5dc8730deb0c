#include "WebPage.h"

#include "NewWindowPage.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>

namespace ui {

const QUrl WebPage::kFallbackPage(QStringLiteral("qrc:/orvalin/start.html"));

WebPage::WebPage(QWebEngineProfile *profile, const QUrl &startPage, QObject *parent)
    : QWebEnginePage(profile, parent), startPage_(startPage) {
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) {
                if (status == NormalTerminationStatus || reloadedAfterDeath_)
                    return;
                reloadedAfterDeath_ = true;
                QMetaObject::invokeMethod(this, [this] { triggerAction(Reload); }, Qt::QueuedConnection);
            });
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            reloadedAfterDeath_ = false;
        // Back from our page would only fail again.
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && info.url() == kFallbackPage)
            history()->clear();
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || startPage_.isEmpty() ||
            info.url() != startPage_)
            return;
        // ERR_ABORTED: the reader stopped it or went elsewhere; nothing to stand in for.
        constexpr int kAborted = -3;
        if (info.errorCode() == kAborted)
            return;
        // Not from inside the engine's own notification.
        QMetaObject::invokeMethod(this, [this] { load(kFallbackPage); }, Qt::QueuedConnection);
    });
}

QWebEnginePage *WebPage::createWindow(WebWindowType) { return new NewWindowPage(profile(), this); }

} // namespace ui
