#pragma once

#include <string>
#include <string_view>

namespace jet::sql {

// Jet compares text without regard to letter case. The key of a text is its
// Unicode case folding (QString::toCaseFolded) as UTF-8; equal keys, equal texts.
class TextKey {
public:
    // Writes the key of `utf8` into `out`, reusing its storage.
    static void foldInto(std::string_view utf8, std::string &out);
    static std::string fold(std::string_view utf8);
};

} // namespace jet::sql
