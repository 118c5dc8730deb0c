#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace ado {

// A Linux file name is bytes, not text. Qt's QFile::decodeName turns bytes that
// are not UTF-8 into U+FFFD, so such a file could never be opened again; here
// each of those bytes travels as the lone surrogate U+DC80..U+DCFF and comes
// back unchanged, so decode then encode gives back every name exactly.
class FileName {
public:
    static QString decode(std::string_view bytes);
    static std::string encode(const QString &name);
};

} // namespace ado
