#pragma once

#include <QWebEnginePage>

namespace ui {

// Stands in for a window a page asks for: never shown, it hands the first
// address it is sent to the desktop's browser and goes.
class NewWindowPage : public QWebEnginePage {
    Q_OBJECT
public:
    NewWindowPage(QWebEngineProfile *profile, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    bool opened_ = false;
};

} // namespace ui
