#include "CatalogueFixture.h"

#include "catalogue/CatalogueLoader.h"
#include "catalogue/CatalogueStore.h"
#include "platform/ado/EOleException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace fixture;

namespace {

QString qs(const std::u16string &s) { return QString::fromStdU16String(s); }

std::vector<jet::Table> catalogue(const std::string &address) {
    return {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}}), sondata({{T("A"), T("p"), T("s"), T(address)}})};
}

TEST(CatalogueStore, ConnectionStringHasTheFiveEntriesInOrder) {
    const QString s = CatalogueStore::connectionString(QStringLiteral("123456"));
    EXPECT_EQ(s, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";Data Source=database\\data.mdb;"
                                "Persist Security Info=True;Jet OLEDB:Database Password=123456"));
    EXPECT_EQ(s.size(), 136);
    // A password that would break the entry list is quoted, and reads back whole.
    const QString odd = CatalogueStore::connectionString(QStringLiteral("a;b\"c"));
    EXPECT_EQ(ado::TADOConnection::entry(odd, QStringLiteral("Jet OLEDB:Database Password")), QStringLiteral("a;b\"c"));
}

TEST(CatalogueStore, ComponentsStartAsStored) {
    CatalogueStore store(qs(kPassword));
    EXPECT_FALSE(store.ADOConnection1->LoginPrompt());
    EXPECT_FALSE(store.ADOConnection1->Connected());
    EXPECT_EQ(store.ADOConnection1->Provider(), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    EXPECT_EQ(store.ADOQuery1->Connection(), store.ADOConnection1.get());
    EXPECT_EQ(store.ADOQuery3->Connection(), store.ADOConnection1.get());
    EXPECT_EQ(store.ADOQuery4->Connection(), nullptr);
    EXPECT_EQ(store.ADOQuery4->Name(), QStringLiteral("ADOQuery4"));
}

TEST(CatalogueStore, LookupRunsEveryTimeOnOneConnection) {
    testsupport::TempDir dir;
    write(dir.file("data.mdb"), catalogue("http://one/"));
    CatalogueStore store(qs(kPassword), QString::fromStdString(dir.file("data.mdb")));
    RecordingTree tree;
    loadCatalogueTree(store, tree);
    EXPECT_EQ(store.ADOConnection1->statementsRun(), 3u);
    EXPECT_EQ(store.ADOQuery4->Connection(), nullptr);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(store.lookupAddress("s"), u"http://one/");
        EXPECT_EQ(store.ADOConnection1->statementsRun(), 3u + i);
    }
    EXPECT_EQ(store.ADOQuery4->Connection(), store.ADOConnection1.get());
    EXPECT_TRUE(store.ADOConnection1->Connected());
    EXPECT_EQ(store.ADOConnection1->connectsMade(), 1u);
    // The statement is the one line, ended with CR LF; the name went in as a parameter.
    ASSERT_EQ(store.ADOQuery4->SQL().Count(), 1);
    EXPECT_EQ(store.ADOQuery4->SQL().Text(), QStringLiteral("select * from sondata where sonname=:sonname\r\n"));
    EXPECT_EQ(store.ADOQuery4->Parameters().ParamByName(QStringLiteral("sonname")).Value().toNarrow(), "s");
}

// The lookup names no order, so the first stored row decides; here that row has the
// later address, root and parent, so any order the statement added would pick the other.
TEST(CatalogueStore, ADuplicateSonNameGetsTheFirstStoredRowsAddress) {
    testsupport::TempDir dir;
    write(dir.file("data.mdb"),
          {rootdata({{T("Provincial"), L(1)}, {T("Central"), L(2)}}),
           parentdata({{T("Provincial"), T("Zhejiang")}, {T("Central"), T("Beijing")}}),
           sondata({{T("Provincial"), T("Zhejiang"), T("晚报"), T("http://zj.example/")},
                    {T("Central"), T("Beijing"), T("晚报"), T("http://bj.example/")}})});
    CatalogueStore store(qs(kPassword), QString::fromStdString(dir.file("data.mdb")));
    EXPECT_EQ(store.lookupAddress("晚报"), u"http://zj.example/");
}

TEST(CatalogueStore, FailedConnectIsRetriedByTheNextOpen) {
    testsupport::TempDir dir;
    const std::string file = dir.file("data.mdb");
    CatalogueStore store(qs(kPassword), QString::fromStdString(file));
    try {
        store.lookupAddress("s");
        FAIL() << "no file, yet the lookup worked";
    } catch (const ado::EOleException &e) {
        EXPECT_EQ(e.message(), "Could not find file '" + file + "'");
    }
    EXPECT_FALSE(store.ADOConnection1->Connected());
    EXPECT_FALSE(store.ADOQuery4->Active());
    write(file, catalogue("http://late/"));
    EXPECT_EQ(store.lookupAddress("s"), u"http://late/");
    EXPECT_EQ(store.ADOConnection1->connectsMade(), 1u);
}

TEST(CatalogueStore, RewrittenFileGivesTheNewAddress) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "engine keeps tables" : "plain engine");
        testsupport::TempDir dir;
        const std::string file = dir.file("data.mdb");
        write(file, catalogue("http://old/"));
        CatalogueStore store(qs(kPassword), QString::fromStdString(file));
        store.ADOConnection1->setEngineOptions({keep, keep});
        EXPECT_EQ(store.lookupAddress("s"), u"http://old/");
        write(file, catalogue("http://new/")); // same size, same second: only the inode tells
        EXPECT_EQ(store.lookupAddress("s"), u"http://new/");
        EXPECT_EQ(store.ADOConnection1->connectsMade(), 1u);
    }
}

TEST(CatalogueStore, DataSourceIsRelativeToTheWorkingFolderWithBackslashes) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("database"));
    write(dir.file("database/data.mdb"), catalogue("http://here/"));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    CatalogueStore store(qs(kPassword));
    std::u16string address;
    EXPECT_NO_THROW(address = store.lookupAddress("s"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(address, u"http://here/");
}

} // namespace
