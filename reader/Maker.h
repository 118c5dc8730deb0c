#pragma once

#include <QString>

// The maker's own addresses and notice, in one place.
namespace maker {

// The maker's home page: the page view's start page has the closing slash, the
// home page command opens it without.
inline const QString kHomePage = QStringLiteral("https://orvalin.example");
inline const QString kStartPage = kHomePage + QLatin1Char('/');
inline const QString kContactEmail = QStringLiteral("feedback@orvalin.example");
// The status bar's second panel.
inline const QString kStatusNotice = QStringLiteral("Orvalin 读报：双击左侧报刊即可阅读");

} // namespace maker
