#include "TStrings.h"

namespace ado {

void TStrings::Clear() {
    lines_.clear();
    ++revision_;
}

void TStrings::Add(const QString &line) {
    lines_.append(line);
    ++revision_;
}

QString TStrings::Text() const {
    QString text;
    for (const QString &line : lines_)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace ado
