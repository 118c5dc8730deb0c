#pragma once

// How GoogleTest prints Qt's values in a failure: as quoted text with escapes,
// as it prints std::string, not as the bytes of the object. Every test program
// includes this first (see OrvalinTesting.cmake).

#include <gtest/gtest-printers.h>

#include <QString>
#include <QStringList>
#include <QRect>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << testing::PrintToString(s.toStdString()); }
inline void PrintTo(const QUrl &u, std::ostream *os) {
    *os << "QUrl(" << testing::PrintToString(u.toString().toStdString()) << ')';
}
inline void PrintTo(const QStringList &l, std::ostream *os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << testing::PrintToString(l[i].toStdString());
    *os << '}';
}
inline void PrintTo(const QRect &r, std::ostream *os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}
inline void PrintTo(const QSize &s, std::ostream *os) { *os << "QSize(" << s.width() << " x " << s.height() << ')'; }
inline void PrintTo(const QPoint &p, std::ostream *os) { *os << "QPoint(" << p.x() << ", " << p.y() << ')'; }
