#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace ui {

// The page in the page view: windows it asks for go to the desktop's browser,
// a start page that cannot be loaded gives way to our own, and a render process
// that dies is given one reload before the engine's own page for it stays.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `startPage` may be empty: then every failure keeps the engine's error page.
    WebPage(QWebEngineProfile *profile, const QUrl &startPage, QObject *parent);

    // Shown instead of the start page when that cannot be loaded.
    static const QUrl kFallbackPage;

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl startPage_;
    bool reloadedAfterDeath_ = false; // until a page loads again
};

} // namespace ui
