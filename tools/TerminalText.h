#pragma once

#include <string>
#include <string_view>

namespace tooling {

// Text from a catalogue made safe to print on a terminal, in the manner of
// `ls -b`: control characters (C0, DEL, C1), the Unicode line and paragraph
// separators and the bidirectional controls become escapes, so a name can
// neither move the cursor, recolour, reorder nor break the line it stands on.
// The backslash is doubled so every escape reads one way back.
class TerminalText {
public:
    // \\ \n \r \t, \xHH for other control bytes and bytes that are not UTF-8,
    // \uHHHH for the Unicode characters above.
    static std::string escape(std::string_view utf8);
};

} // namespace tooling
