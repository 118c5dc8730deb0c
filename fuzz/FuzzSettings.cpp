// The settings file rules, file names and terminal text on arbitrary bytes.
#include "catalogue/CatalogueSettings.h"
#include "platform/ado/FileName.h"
#include "tools/TerminalText.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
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
