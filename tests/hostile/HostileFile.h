#pragma once

#include "tests/catalogue/CatalogueFixture.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A good catalogue made by our writer, the page walking needed to damage it on
// purpose, and the catalogue tool run with a settings folder of the test's own.
namespace hostile {

inline constexpr std::size_t kPage = 4096;
inline constexpr std::uint32_t kLongValueOwner = 0x4C41564C; // "LVAL"

inline std::uint16_t get16(const std::string &b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}
inline std::uint32_t get32(const std::string &b, std::size_t at) {
    return static_cast<std::uint32_t>(get16(b, at)) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}
inline void put16(std::string &b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string &b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Page numbers of a Jet 4 file, as the writer lays them out.
struct Pages {
    explicit Pages(const std::string &bytes) : bytes(bytes) {}
    std::size_t count() const { return bytes.size() / kPage; }
    std::uint8_t type(std::size_t page) const { return static_cast<std::uint8_t>(bytes[page * kPage]); }
    std::uint32_t owner(std::size_t page) const { return get32(bytes, page * kPage + 4); }
    bool isDataOf(std::size_t page, std::uint32_t definition) const {
        return type(page) == 0x01 && owner(page) == definition;
    }
    std::vector<std::size_t> dataPagesOf(std::uint32_t definition) const {
        std::vector<std::size_t> out;
        for (std::size_t p = 1; p < count(); ++p)
            if (isDataOf(p, definition))
                out.push_back(p);
        return out;
    }
    // The definition pages of tables holding rows other than the catalogue's (page 2).
    std::vector<std::uint32_t> userDefinitions() const {
        std::vector<std::uint32_t> out;
        for (std::size_t p = 1; p < count(); ++p)
            if (type(p) == 0x01 && owner(p) != 0 && owner(p) != 2 && owner(p) != kLongValueOwner &&
                std::find(out.begin(), out.end(), owner(p)) == out.end())
                out.push_back(owner(p));
        return out;
    }
    // The row pointer of a definition's usage map: page << 8 | row.
    std::uint32_t usageMapPointer(std::uint32_t definition) const { return get32(bytes, definition * kPage + 55); }
    // Where row `row` of `page` starts in the file.
    std::size_t rowStart(std::size_t page, unsigned row) const {
        return page * kPage + (get16(bytes, page * kPage + 14 + 2 * row) & 0x1fff);
    }
    const std::string &bytes;
};

// Enough sons that sondata fills more than one data page.
inline std::vector<jet::Table> catalogue() {
    using namespace fixture;
    std::vector<jet::Row> sons;
    for (int i = 0; i < 120; ++i)
        sons.push_back({T("国内报纸"), T("中央媒体"), T("报纸" + std::to_string(i)),
                        T("http://paper.example.cn/" + std::to_string(i) + "/index.html")});
    sons.push_back({T("O'Brien"), T("it's"), T("x'y"), T("http://quote/")});
    return {rootdata({{T("国内报纸"), L(1)}, {T("O'Brien"), L(2)}}),
            parentdata({{T("国内报纸"), T("中央媒体")}, {T("O'Brien"), T("it's")}}), sondata(std::move(sons))};
}

// A temporary folder with a settings folder holding the fixtures' password.
class ToolFolder {
public:
    ToolFolder() {
        std::filesystem::create_directories(dir.file("config/orvalin"));
        const std::string password(fixture::kPassword.begin(), fixture::kPassword.end()); // digits only
        testsupport::writeFile(dir.file("config/orvalin/orvalin.conf"), "[catalogue]\npassword=" + password + "\n");
    }
    std::map<std::string, std::string> environment() const {
        return {{"XDG_CONFIG_HOME", dir.file("config")}, {"XDG_CONFIG_DIRS", dir.file("none")}};
    }
    static std::string tool() { return testsupport::binDir() + "/orvalin-catalogue"; }
    testsupport::TempDir dir;
};

} // namespace hostile
