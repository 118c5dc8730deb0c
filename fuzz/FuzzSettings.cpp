// The settings file rules, file names and terminal text on arbitrary bytes; and
// round trips: a password the rules allow, in a file written by them, reads back.
#include "catalogue/CatalogueSettings.h"
#include "platform/ado/FileName.h"
#include "tools/TerminalText.h"

#include <QString>

#include <string>
#include <string_view>

namespace {

// Whether `value` may stand after "password=" by the file's rules: UTF-8 text
// without control characters (a tab is text) that the Jet header can store.
bool goodPassword(std::string_view value) {
    const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    if (text.toUtf8() != QByteArray(value.data(), static_cast<qsizetype>(value.size())))
        return false; // not valid UTF-8
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            return false;
    }
    return CatalogueSettings::passwordProblem(text).empty();
}

// A file written by the rules around `password`, its shape chosen by `shape`'s
// bits: CR LF lines, a byte order mark, comments and blank lines, another section
// before and after ours, no final line break.
std::string fileAround(std::string_view password, unsigned shape) {
    const std::string eol = shape & 1 ? "\r\n" : "\n";
    std::string file = shape & 2 ? "\xEF\xBB\xBF" : "";
    if (shape & 4)
        file += "# Orvalin" + eol + eol + "  ; note" + eol;
    if (shape & 8)
        file += "[reader]" + eol + "zoom=2" + eol + "password=not ours" + eol;
    file += "[catalogue]" + eol;
    if (shape & 4)
        file += "# the password" + eol;
    file += "password=" + std::string(password);
    if (!(shape & 16) || shape & 32)
        file += eol;
    if (shape & 32)
        file += "[reader]" + eol + "zoom=3" + eol;
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    // Round trip: a good password in a file written by the rules reads back whole.
    if (size >= 1) {
        const std::string_view password = bytes.substr(1);
        if (goodPassword(password)) {
            try {
                const auto read = CatalogueSettings::parse(fileAround(password, data[0]), "fuzz.conf");
                if (!read || read->toUtf8() != QByteArray(password.data(), static_cast<qsizetype>(password.size())))
                    __builtin_trap();
            } catch (const SettingsError &) {
                __builtin_trap(); // a good file refused
            }
        }
    }

    try {
        const auto password = CatalogueSettings::parse(bytes, "fuzz.conf");
        // Whatever is accepted can be stored, and stands in the file as it is.
        if (password && (!CatalogueSettings::passwordProblem(*password).empty() ||
                         bytes.find(password->toStdString()) == std::string_view::npos))
            __builtin_trap();
    } catch (const SettingsError &) {
    }

    // Every byte string is a file name that comes back whole.
    if (ado::FileName::encode(ado::FileName::decode(bytes)) != bytes)
        __builtin_trap();

    // Escaped text holds no control character, C0, DEL or C1 (UTF-8 C2 80..C2 9F).
    const std::string shown = tooling::TerminalText::escape(bytes);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        if (c < 0x20 || c == 0x7F ||
            (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) <= 0x9F &&
             static_cast<unsigned char>(shown[i + 1]) >= 0x80))
            __builtin_trap();
    }
    return 0;
}
