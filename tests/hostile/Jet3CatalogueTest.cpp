// A catalogue kept in Access 97 (Jet 3) format, as the program this one replaces
// loaded it through the Jet 4.0 provider: a Chinese one in code page 936 (GBK), with
// its database password, shown by orvalin-catalogue as the reader loads it.
#include "HostileFile.h"
#include "tests/jet/Jet3File.h"

#include <gtest/gtest.h>

using namespace jet3file;

namespace {

std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

} // namespace

TEST(Jet3Catalogue, AnAccess97CatalogueInGbkLoads) {
    hostile::ToolFolder tool;
    const std::string gbkRoot = "\xB9\xFA\xC4\xDA\xB1\xA8\xD6\xBD";   // 国内报纸
    const std::string gbkParent = "\xD6\xD0\xD1\xEB\xC3\xBD\xCC\xE5"; // 中央媒体
    const std::string gbkSon = "\xC8\xCB\xC3\xF1\xC8\xD5\xB1\xA8";    // 人民日报
    const Table rootdata{"rootdata", {{"rootname", Type::Text, 50}, {"rootsort", Type::Long}}, {{gbkRoot, le32(1)}}};
    const Table parentdata{"parentdata", {{"rootname", Type::Text, 50}, {"parentname", Type::Text, 50}},
                           {{gbkRoot, gbkParent}}};
    const Table sondata{"sondata",
                        {{"rootname", Type::Text, 50}, {"parentname", Type::Text, 50}, {"sonname", Type::Text, 50},
                         {"sonurl", Type::Memo}},
                        {{gbkRoot, gbkParent, gbkSon, std::string("http://paper.people.com.cn/")}}};
    const std::string password(fixture::kPassword.begin(), fixture::kPassword.end()); // digits only
    const std::string path = tool.dir.file("access97.mdb");
    testsupport::writeFile(path, Builder(936, password).build({rootdata, parentdata, sondata}));

    const auto shown = testsupport::runProcess(hostile::ToolFolder::tool(), {"show", "-d", path}, tool.dir.path(),
                                               tool.environment(), 60000);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "国内报纸\n  中央媒体\n    人民日报\n");
    const auto found = testsupport::runProcess(hostile::ToolFolder::tool(), {"lookup", "-d", path, "人民日报"},
                                               tool.dir.path(), tool.environment(), 60000);
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, "http://paper.people.com.cn/\n");
}
