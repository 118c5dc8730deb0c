#include "TextKey.h"

#include <QString>

namespace jet::sql {

void TextKey::foldInto(std::string_view utf8, std::string &out) {
    out.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            // Beyond ASCII, folding needs the Unicode tables.
            out = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toCaseFolded().toStdString();
            return;
        }
        out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
}

std::string TextKey::fold(std::string_view utf8) {
    std::string out;
    foldInto(utf8, out);
    return out;
}

} // namespace jet::sql
