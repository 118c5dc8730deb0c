#include "HostileFile.h"

#include "catalogue/CatalogueLoader.h"
#include "catalogue/CatalogueStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

using namespace hostile;
namespace fs = std::filesystem;

namespace {

// What reading must leave alone: the bytes, size and modification time of the
// file, and the folder's entries and modification time.
struct Snapshot {
    std::string bytes;
    off_t size = 0;
    timespec fileModified{};
    timespec folderModified{};
    std::set<std::string> entries;

    static Snapshot of(const std::string &folder, const std::string &file) {
        Snapshot s;
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        s.size = st.st_size;
        s.fileModified = st.st_mtim;
        EXPECT_EQ(::stat(folder.c_str(), &st), 0);
        s.folderModified = st.st_mtim;
        s.bytes = testsupport::readFile(file);
        for (const auto &e : fs::directory_iterator(folder))
            s.entries.insert(e.path().filename().string());
        return s;
    }
    void expectSame(const Snapshot &before) const {
        EXPECT_EQ(bytes == before.bytes, true) << "the file's bytes changed";
        EXPECT_EQ(size, before.size);
        EXPECT_EQ(fileModified.tv_sec, before.fileModified.tv_sec);
        EXPECT_EQ(fileModified.tv_nsec, before.fileModified.tv_nsec);
        EXPECT_EQ(folderModified.tv_sec, before.folderModified.tv_sec);
        EXPECT_EQ(folderModified.tv_nsec, before.folderModified.tv_nsec);
        EXPECT_EQ(entries, before.entries);
    }
};

// The access mode of each of this process's descriptors open on `file`.
std::vector<int> accessModesOfOpen(const std::string &file) {
    std::vector<int> modes;
    for (const auto &fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec) != fs::path(file) || ec)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0)
                modes.push_back(static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8)) & O_ACCMODE);
    }
    return modes;
}

std::string strace() {
    for (const char *p : {"/usr/bin/strace", "/bin/strace"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

class ReadOnlyCatalogue : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder());
        fixture::write(file(), catalogue());
        ASSERT_EQ(::chmod(file().c_str(), 0444), 0);
        ASSERT_EQ(::chmod(folder().c_str(), 0555), 0);
    }
    std::string folder() const { return tool.dir.file("work/database"); }
    std::string file() const { return folder() + "/data.mdb"; }

    ToolFolder tool;
};

TEST_F(ReadOnlyCatalogue, StoreLoadingLookupsAndTheToolWriteNothing) {
    const Snapshot before = Snapshot::of(folder(), file());
    // Tests run as root, which writes through 0444 and 0555: the checks below see
    // any write that happened, and how the file was opened.

    {
        CatalogueStore store(QString::fromStdU16String(fixture::kPassword), QString::fromStdString(file()));
        fixture::RecordingTree tree;
        loadCatalogueTree(store, tree);
        EXPECT_EQ(tree.nodeCount(), 2u + 2u + 121u);
        EXPECT_EQ(tree.text().rfind("国内报纸\n  中央媒体\n    报纸0\n", 0), 0u) << tree.text();
        EXPECT_EQ(store.lookupAddress("x'y"), u"http://quote/");
        EXPECT_EQ(store.lookupAddress("报纸7"), u"http://paper.example.cn/7/index.html");
        // The reader takes the file whole and closes it; anything held open is held for reading.
        for (const int mode : accessModesOfOpen(file()))
            EXPECT_EQ(mode, O_RDONLY);
    }
    Snapshot::of(folder(), file()).expectSame(before);

    const std::string tracer = strace();
    ASSERT_FALSE(tracer.empty()) << "strace is needed (scripts/install-deps.sh installs it)";
    const std::string exported = tool.dir.file("exported");
    const struct {
        std::vector<std::string> args;
        const char *out; // the start of what it prints
    } runs[] = {
        {{"show"}, "国内报纸\n  中央媒体\n    报纸0\n"}, // database\data.mdb in the working folder
        {{"show", "-d", file()}, "国内报纸\n  中央媒体\n    报纸0\n"},
        {{"lookup", "x'y"}, "http://quote/\n"},
        {{"lookup", "-d", file(), "报纸7"}, "http://paper.example.cn/7/index.html\n"},
        {{"export", file(), "-o", exported}, ""},
    };
    // Any opening for writing or creating, and any call that changes a file, in the catalogue's folder.
    const std::vector<std::string> writeFlags = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"};
    const std::set<std::string> changing = {"creat",   "truncate", "ftruncate", "rename",    "renameat", "renameat2",
                                            "unlink",  "unlinkat", "mkdir",     "mkdirat",   "rmdir",    "link",
                                            "linkat",  "symlink",  "symlinkat", "chmod",     "fchmodat", "chown",
                                            "fchownat", "utimensat", "utimes",  "setxattr", "removexattr"};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.args.front() + (run.args.size() > 2 ? " " + run.args[1] : std::string()));
        const std::string log = tool.dir.file("strace.log");
        std::vector<std::string> args = {"-f", "-qq", "-o", log, "-e",
                                         "trace=open,openat,openat2,creat,truncate,ftruncate,rename,renameat,"
                                         "renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,link,linkat,symlink,"
                                         "symlinkat,chmod,fchmodat,chown,fchownat,utimensat,utimes,setxattr,"
                                         "removexattr",
                                         "--", ToolFolder::tool()};
        args.insert(args.end(), run.args.begin(), run.args.end());
        auto env = tool.environment();
        // LeakSanitizer cannot work in a traced process.
        const char *asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
        const auto r = testsupport::runProcess(tracer, args, tool.dir.file("work"), env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind(run.out, 0), 0u) << r.out;

        std::ifstream trace(log);
        std::size_t openings = 0;
        for (std::string line; std::getline(trace, line);) {
            const bool ours = line.find("database/data.mdb") != std::string::npos ||
                              line.find("database\\\\data.mdb") != std::string::npos ||
                              line.find(folder()) != std::string::npos;
            if (!ours)
                continue;
            // "PID call(arguments) = result"
            const auto nameStart = line.find_first_not_of("0123456789 ");
            const std::string call = line.substr(nameStart, line.find('(') - nameStart);
            if (call.rfind("open", 0) == 0)
                ++openings;
            EXPECT_EQ(changing.count(call), 0u) << line;
            for (const auto &flag : writeFlags)
                EXPECT_EQ(line.find(flag), std::string::npos) << line;
        }
        // The trace saw the file being read; an empty trace would prove nothing.
        EXPECT_GT(openings, 0u);
    }
    EXPECT_TRUE(fs::exists(exported + "/sondata.tsv"));
    Snapshot::of(folder(), file()).expectSame(before);
}

} // namespace
