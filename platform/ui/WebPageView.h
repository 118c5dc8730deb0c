#pragma once

#include "PageView.h"

#include <QWebEngineView>

class QWebEngineProfile;

namespace ui {

// The page view on Qt WebEngine: an off-the-record profile (no cookies, cache or
// history on disk), Chinese pages asked for first, CJK fonts.
class WebPageView : public QWebEngineView, public PageView {
    Q_OBJECT
public:
    // Throws PageViewError when the web engine cannot run here (its helper
    // process is missing), before Qt WebEngine would abort the program.
    explicit WebPageView(QWidget *parent = nullptr);
    ~WebPageView() override;

    QWidget *widget() override { return this; }
    void Navigate(const std::u16string &address) override;

    // The web engine's helper process as Qt WebEngine looks for it; empty when absent.
    static QString helperProcess();

    static inline const QString kAcceptLanguage = QStringLiteral("zh-CN,zh;q=0.9");

private:
    QWebEngineProfile *profile_;
};

} // namespace ui
