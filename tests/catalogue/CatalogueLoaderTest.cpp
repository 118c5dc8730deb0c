#include "CatalogueFixture.h"

#include "catalogue/CatalogueLoader.h"
#include "catalogue/CatalogueStore.h"
#include "platform/ado/Exception.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace fixture;

namespace {

QString qs(const std::u16string &s) { return QString::fromStdU16String(s); }

struct LoadCase {
    const char *name;
    std::function<std::vector<jet::Table>()> tables;
    std::string tree;
};

// 45 roots stored against every order a sort could guess (names falling, keys
// alternating): ties must come in stored order, which only a stable sort keeps
// once there are more rows than an insertion sort handles.
std::vector<jet::Table> manyTies(std::string &expected) {
    std::vector<jet::Row> roots;
    std::string second;
    for (int i = 44; i >= 0; --i) {
        const std::string name = "报纸" + std::to_string(i);
        const int key = i % 3 == 0 ? 2 : 1;
        roots.push_back({T(name), L(key)});
        (key == 1 ? expected : second) += name + "\n";
    }
    expected += second;
    return {rootdata(roots), parentdata({}), sondata({})};
}

std::vector<jet::Table> bigCatalogue(std::string &expected) {
    // 1001 roots; the first has 1001 parents, whose first has 1001 sons.
    std::vector<jet::Row> roots, parents, sons;
    for (int r = 0; r < 1001; ++r) {
        roots.push_back({T("r" + std::to_string(r)), L(r)});
        expected += "r" + std::to_string(r) + "\n";
        if (r != 0)
            continue;
        for (int p = 0; p < 1001; ++p) {
            parents.push_back({T("r0"), T("p" + std::to_string(p))});
            expected += "  p" + std::to_string(p) + "\n";
            if (p != 0)
                continue;
            for (int s = 0; s < 1001; ++s) {
                sons.push_back({T("r0"), T("p0"), T("s" + std::to_string(s)), T("u")});
                expected += "    s" + std::to_string(s) + "\n";
            }
        }
    }
    return {rootdata(roots), parentdata(parents), sondata(sons)};
}

void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

const std::vector<LoadCase> &loadCases() {
    static std::string bigTree, tiedTree;
    static const std::vector<jet::Table> big = bigCatalogue(bigTree);
    static const std::vector<jet::Table> tied = manyTies(tiedTree);
    static const std::vector<LoadCase> cases = {
        {"EmptyRootdata", [] { return std::vector{rootdata({}), parentdata({{T("a"), T("p")}}), sondata({})}; }, ""},
        {"RootWithoutParents",
         [] {
             return std::vector{rootdata({{T("A"), L(1)}, {T("B"), L(2)}}), parentdata({{T("B"), T("p")}}),
                                sondata({{T("B"), T("p"), T("s"), T("u")}})};
         },
         "A\nB\n  p\n    s\n"},
        {"ParentWithoutSons",
         [] {
             return std::vector{rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}, {T("A"), T("q")}}),
                                sondata({{T("A"), T("q"), T("s"), T("u")}})};
         },
         "A\n  p\n  q\n    s\n"},
        {"DuplicateRootsAndParentPairs",
         [] {
             return std::vector{rootdata({{T("X"), L(1)}, {T("X"), L(2)}}),
                                parentdata({{T("X"), T("p")}, {T("X"), T("p")}}),
                                sondata({{T("X"), T("p"), T("s1"), T("u")}, {T("X"), T("p"), T("s2"), T("u")}})};
         },
         "X\n  p\n    s1\n    s2\n  p\n    s1\n    s2\n"
         "X\n  p\n    s1\n    s2\n  p\n    s1\n    s2\n"},
        {"OrphanRowsNeverShown",
         [] {
             return std::vector{rootdata({{T("A"), L(1)}}), parentdata({{T("Z"), T("orphan")}, {T("A"), T("p")}}),
                                sondata({{T("A"), T("nobody"), T("lost"), T("u")}, {T("Z"), T("orphan"), T("x"), T("u")},
                                         {T("A"), T("p"), T("s"), T("u")}})};
         },
         "A\n  p\n    s\n"},
        {"NamesWithQuotes",
         [] {
             return std::vector{rootdata({{T("O'Brien"), L(1)}}), parentdata({{T("O'Brien"), T("it's")}}),
                                sondata({{T("O'Brien"), T("it's"), T("x'y"), T("u")}})};
         },
         "O'Brien\n  it's\n    x'y\n"},
        {"EqualRootsortKeepsStoredOrderNullsFirst",
         [] {
             return std::vector{rootdata({{T("B"), L(1)}, {T("A"), L(1)}, {T("C"), L(0)}, {T("D"), N}, {T("E"), L(1)}}),
                                parentdata({}), sondata({})};
         },
         "D\nC\nB\nA\nE\n"},
        {"FortyFiveRootsTiedOnTwoKeysKeepStoredOrder", [] { return tied; }, tiedTree},
        {"NamesMatchIgnoringLetterCase",
         [] {
             return std::vector{rootdata({{T("Straße ÄÖ"), L(1)}}), parentdata({{T("straße äö"), T("Ab")}}),
                                sondata({{T("STRASSE ÄÖ"), T("ab"), T("not folded to ss"), T("u")},
                                         {T("straße äÖ"), T("aB"), T("s"), T("u")}})};
         },
         "Straße ÄÖ\n  Ab\n    s\n"},
        {"ExtraColumnsInAnyOrder",
         [] {
             return std::vector{
                 table("rootdata", {longCol("rootsort"), text("note"), text("rootname")},
                       {{L(2), T("x"), T("second")}, {L(1), N, T("first")}}),
                 table("parentdata", {text("parentname"), longCol("id"), text("rootname")},
                       {{T("p"), L(7), T("first")}}),
                 table("sondata", {text("sonurl"), text("extra"), text("sonname"), text("parentname"), text("rootname")},
                       {{T("u"), T("e"), T("s"), T("p"), T("first")}})};
         },
         "first\n  p\n    s\nsecond\n"},
        {"NumericRootNameListsItsChildrenByTextForm",
         [] {
             return std::vector{table("rootdata", {longCol("rootname"), longCol("rootsort")}, {{L(7), L(1)}}),
                                parentdata({{T("7"), T("p")}}), sondata({{T("7"), T("p"), T("s"), T("u")}})};
         },
         "7\n  p\n    s\n"},
        {"MoreThan1000RowsAtEachLevel", [] { return big; }, bigTree},
    };
    return cases;
}

class LoadTable : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTable, GivesTheTree) {
    testsupport::TempDir dir;
    const std::string file = dir.file("data.mdb");
    write(file, GetParam().tables());
    // Read ahead (as the window does while it is built) or not, the same.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "not read ahead");
        CatalogueStore store(qs(kPassword), QString::fromStdString(file));
        if (ahead)
            store.readAhead();
        RecordingTree tree;
        loadCatalogueTree(store, tree);
        EXPECT_EQ(tree.text(), GetParam().tree);
        // 1 + R + P listings, no more.
        std::size_t roots = 0, parents = 0;
        for (std::size_t at = 0; at < tree.text().size();) {
            const auto end = tree.text().find('\n', at);
            const auto line = tree.text().substr(at, end - at);
            roots += line.rfind("  ", 0) != 0;
            parents += line.rfind("  ", 0) == 0 && line.rfind("    ", 0) != 0;
            at = end + 1;
        }
        EXPECT_EQ(store.ADOConnection1->statementsRun(), 1 + roots + parents);
        EXPECT_TRUE(store.ADOQuery1->Eof());
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogues, LoadTable, testing::ValuesIn(loadCases()),
                         [](const auto &info) { return std::string(info.param.name); });

struct FailureCase {
    const char *name;
    std::function<void(const std::string &file)> make; // writes the file, or not
    std::u16string password;
    std::optional<std::string> lookup; // when set: load must succeed, then this lookup fails
    std::string message;               // "%s" stands for the file's path
    std::string tree;
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

std::vector<jet::Table> simple() {
    return {rootdata({{T("A"), L(1)}, {T("B"), L(2)}}), parentdata({{T("A"), T("p")}, {T("B"), T("q")}}),
            sondata({{T("A"), T("p"), T("s"), T("http://s/")}, {T("B"), T("q"), T("t"), N}})};
}

const char *const kNullString = "Could not convert variant of type (Null) into type (String)";
const char *const kNullOleStr = "Could not convert variant of type (Null) into type (OleStr)";

const std::vector<FailureCase> &failureCases() {
    static const std::vector<FailureCase> cases = {
        {"MissingFile", [](const std::string &) {}, kPassword, {}, "Could not find file '%s'", ""},
        {"WrongPassword", [](const std::string &f) { write(f, simple(), u"other1"); }, kPassword, {},
         "Not a valid password", ""},
        {"PasswordLetterCaseCounts", [](const std::string &f) { write(f, simple(), u"Secret"); }, u"secret", {},
         "Not a valid password", ""},
        {"MissingRootTable", [](const std::string &f) { write(f, {parentdata({}), sondata({})}); }, kPassword, {},
         "The Microsoft Jet database engine cannot find the input table or query 'rootdata'.  Make sure it exists "
         "and that its name is spelled correctly",
         ""},
        {"MissingParentTable", [](const std::string &f) { write(f, {rootdata({{T("A"), L(1)}}), sondata({})}); },
         kPassword, {},
         "The Microsoft Jet database engine cannot find the input table or query 'parentdata'.  Make sure it exists "
         "and that its name is spelled correctly",
         "A\n"},
        {"MissingSonTable",
         [](const std::string &f) { write(f, {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}})}); },
         kPassword, {},
         "The Microsoft Jet database engine cannot find the input table or query 'sondata'.  Make sure it exists "
         "and that its name is spelled correctly",
         "A\n  p\n"},
        {"MissingFilterColumn",
         [](const std::string &f) {
             write(f, {rootdata({{T("A"), L(1)}}), table("parentdata", {text("parentname")}, {{T("p")}}), sondata({})});
         },
         kPassword, {}, "Unknown column 'rootname' in table 'parentdata'", "A\n"},
        {"MissingNameColumn",
         [](const std::string &f) {
             write(f, {rootdata({{T("A"), L(1)}}), table("parentdata", {text("rootname")}, {{T("A")}}), sondata({})});
         },
         kPassword, {}, "ADOQuery2: Field 'parentname' not found", "A\n"},
        {"NullRootName",
         [](const std::string &f) {
             write(f, {rootdata({{T("A"), L(1)}, {N, L(2)}, {T("C"), L(3)}}), parentdata({{T("A"), T("p")}}),
                       sondata({})});
         },
         kPassword, {}, kNullString, "A\n  p\n"},
        {"NullParentName",
         [](const std::string &f) {
             write(f, {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}, {T("A"), N}}),
                       sondata({{T("A"), T("p"), T("s"), T("u")}})});
         },
         kPassword, {}, kNullString, "A\n  p\n    s\n"},
        {"NullSonName",
         [](const std::string &f) {
             write(f, {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}}),
                       sondata({{T("A"), T("p"), T("s"), T("u")}, {T("A"), T("p"), N, T("u")}})});
         },
         kPassword, {}, kNullString, "A\n  p\n    s\n"},
        {"MissingSonurlFailsOnlyTheLookup",
         [](const std::string &f) {
             write(f, {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}}),
                       table("sondata", {text("rootname"), text("parentname"), text("sonname")},
                             {{T("A"), T("p"), T("s")}})});
         },
         kPassword, std::string("s"), "ADOQuery4: Field 'sonurl' not found", "A\n  p\n    s\n"},
        {"LookupFindsNoRow", [](const std::string &f) { write(f, simple()); }, kPassword, std::string("nobody"),
         kNullOleStr, "A\n  p\n    s\nB\n  q\n    t\n"},
        {"LookupNullAddress", [](const std::string &f) { write(f, simple()); }, kPassword, std::string("t"),
         kNullOleStr, "A\n  p\n    s\nB\n  q\n    t\n"},
    };
    return cases;
}

class FailureTable : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, MessageAndTreeLeftBehind) {
    const FailureCase &c = GetParam();
    testsupport::TempDir dir;
    const std::string file = dir.file("data.mdb");
    c.make(file);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "not read ahead");
        CatalogueStore store(qs(c.password), QString::fromStdString(file));
        if (ahead)
            store.readAhead();
        RecordingTree tree;
        std::string message;
        try {
            loadCatalogueTree(store, tree);
            if (c.lookup)
                store.lookupAddress(*c.lookup);
        } catch (const ado::Exception &e) {
            message = e.message();
        }
        std::string expected = c.message;
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, file);
        EXPECT_EQ(message, expected);
        EXPECT_EQ(tree.text(), c.tree);
        // The password never shows in a message.
        EXPECT_EQ(message.find(QString::fromStdU16String(c.password).toStdString()), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureTable, testing::ValuesIn(failureCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Each son reaches the search with its address as the lookup would read it: text as
// it is, a number in its text form, Null or no sonurl column as none.
TEST(CatalogueLoader, EachSonIsReportedWithItsAddress) {
    testsupport::TempDir dir;
    const std::string texts = dir.file("texts.mdb"), numbers = dir.file("numbers.mdb"), none = dir.file("none.mdb");
    write(texts, {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}}),
                  sondata({{T("A"), T("p"), T("人民日报, a name longer than a short string"), T("http://people.example/")},
                           {T("A"), T("p"), T("s"), jet::Value::null()},
                           {T("A"), T("p"), T("t"), T("")}})});
    write(numbers, {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}}),
                    table("sondata", {text("rootname"), text("parentname"), text("sonname"), longCol("sonurl")},
                          {{T("A"), T("p"), T("s"), L(42)}})});
    write(none, {rootdata({{T("A"), L(1)}}), parentdata({{T("A"), T("p")}}),
                 table("sondata", {text("rootname"), text("parentname"), text("sonname")}, {{T("A"), T("p"), T("s")}})});
    using Reported = std::vector<std::pair<std::string, std::string>>;
    for (const auto &[file, expected] :
         {std::pair{texts, Reported{{"人民日报, a name longer than a short string", "http://people.example/"},
                                    {"s", ""},
                                    {"t", ""}}},
          std::pair{numbers, Reported{{"s", "42"}}}, std::pair{none, Reported{{"s", ""}}}}) {
        SCOPED_TRACE(file);
        CatalogueStore store(qs(kPassword), QString::fromStdString(file));
        RecordingTree tree;
        Reported reported;
        loadCatalogueTree(store, tree, [&](const CatalogueLoader::Son &son) {
            EXPECT_EQ(son.root, "A");
            EXPECT_EQ(son.parent, "p");
            reported.emplace_back(son.name, son.address);
        });
        EXPECT_EQ(reported, expected);
    }
}

TEST(CatalogueLoader, ANameWithAQuoteIsLookedUpLikeAnyOther) {
    testsupport::TempDir dir;
    const std::string file = dir.file("data.mdb");
    write(file, {rootdata({{T("O'Brien"), L(1)}}), parentdata({{T("O'Brien"), T("p")}}),
                 sondata({{T("O'Brien"), T("p"), T("it's"), T("http://quote/")}})});
    CatalogueStore store(qs(kPassword), QString::fromStdString(file));
    EXPECT_EQ(store.lookupAddress("it's"), u"http://quote/");
    EXPECT_EQ(store.lookupAddress("IT'S"), u"http://quote/"); // Jet ignores letter case
}

// Another program replaces the file again and again while the catalogue loads: every
// load shows one version whole, never parents of one with sons of the other, and a
// lookup after the load sees the file as it is then.
TEST(CatalogueLoader, AFileChangedDuringTheLoadGivesOneConsistentTree) {
    testsupport::TempDir dir;
    const std::string file = dir.file("data.mdb");
    const auto version = [](const std::string &v, std::string &tree) {
        std::vector<jet::Row> roots, parents, sons;
        for (int r = 0; r < 3; ++r) {
            const std::string root = "root" + std::to_string(r);
            roots.push_back({T(root), L(r)});
            tree += root + "\n";
            for (int p = 0; p < 3; ++p) {
                const std::string parent = "parent" + std::to_string(p);
                parents.push_back({T(root), T(parent)});
                tree += "  " + parent + "\n";
                for (int s = 0; s < 20; ++s) {
                    const std::string son = v + "-son" + std::to_string(r) + std::to_string(p) + std::to_string(s);
                    sons.push_back({T(root), T(parent), T(son), T("http://" + son + "/")});
                    tree += "    " + son + "\n";
                }
            }
        }
        return std::vector<jet::Table>{rootdata(roots), parentdata(parents), sondata(sons)};
    };
    std::string treeA, treeB;
    const auto a = version("a", treeA), b = version("b", treeB);
    write(file, a);

    std::atomic<bool> stop = false;
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            write(file, i % 2 ? a : b); // a new file renamed into place each time
    });
    int sawA = 0, sawB = 0;
    for (int load = 0; load < 30; ++load) {
        CatalogueStore store(qs(kPassword), QString::fromStdString(file));
        RecordingTree tree;
        loadCatalogueTree(store, tree);
        sawA += tree.text() == treeA;
        sawB += tree.text() == treeB;
        if (tree.text() != treeA && tree.text() != treeB) {
            ADD_FAILURE() << "load " << load << " mixed two versions:\n" << tree.text();
            break;
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(sawA + sawB, 30);

    CatalogueStore store(qs(kPassword), QString::fromStdString(file));
    RecordingTree tree;
    loadCatalogueTree(store, tree);
    const bool loadedA = tree.text() == treeA;
    write(file, loadedA ? b : a);
    EXPECT_EQ(store.lookupAddress(loadedA ? "b-son000" : "a-son000"), loadedA ? u"http://b-son000/" : u"http://a-son000/");
}

} // namespace
