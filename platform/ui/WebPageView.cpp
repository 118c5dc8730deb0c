#include "WebPageView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace ui {

namespace {

bool isExecutable(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QWebEngineProfile *makeProfile(QObject *parent) {
    auto *profile = new QWebEngineProfile(parent); // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setHttpAcceptLanguage(WebPageView::kAcceptLanguage);
    profile->setSpellCheckEnabled(false);

    QWebEngineSettings *settings = profile->settings();
    settings->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Noto Sans CJK SC"));
    settings->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Noto Sans CJK SC"));
    settings->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("Noto Serif CJK SC"));
    settings->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Noto Sans Mono CJK SC"));
    // Older Chinese pages often name no charset.
    settings->setDefaultTextEncoding(QStringLiteral("GBK"));
    return profile;
}

} // namespace

QString WebPageView::helperProcess() {
    // The same places Qt WebEngine looks, in its order.
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return isExecutable(fromEnvironment) ? fromEnvironment : QString();
    const QString name = QStringLiteral("QtWebEngineProcess");
    for (const QString &dir : {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath),
                               QCoreApplication::applicationDirPath()}) {
        const QString candidate = QDir(dir).filePath(name);
        if (isExecutable(candidate))
            return candidate;
    }
    return QString();
}

WebPageView::WebPageView(QWidget *parent) : QWebEngineView(parent), profile_(nullptr) {
    if (helperProcess().isEmpty())
        throw PageViewError("Could not find QtWebEngineProcess");
    profile_ = makeProfile(this);
    setPage(new QWebEnginePage(profile_, this));
}

WebPageView::~WebPageView() {
    // The page must go before its profile.
    delete page();
}

void WebPageView::Navigate(const std::u16string &address) { load(urlForAddress(address)); }

} // namespace ui
