// The real program on a real display (Xvfb), driven with real mouse clicks and
// keys (xdotool), its pages served from 127.0.0.1.
#include "CloseRequest.h"
#include "catalogue/CatalogueFixture.h"
#include "tests/support/GuiTest.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace fixture;

namespace {

// A virtual X display of the test's own.
class Display {
public:
    // A number is free when neither its lock file nor its abstract socket
    // exists: other containers on the machine share the abstract socket
    // namespace but not /tmp, and a client reaches the abstract socket first.
    // Numbers are drawn at random from a wide range, so that runs elsewhere
    // picking theirs the same way seldom meet ours.
    Display() { start(); }

    // A fresh server on a new number (see ReaderFolder::start).
    void restart() {
        server_.kill();
        server_.waitForFinished();
        start();
    }

    void start() {
        for (int n = QRandomGenerator::system()->bounded(1000, 30000);; n = QRandomGenerator::system()->bounded(1000, 30000)) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || abstractSocketTaken(n))
                continue;
            name_ = QStringLiteral(":%1").arg(n);
            // -ac: a display of the test's own, open to the programs it starts.
            server_.start(QStringLiteral("Xvfb"), {name_, QStringLiteral("-ac"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                   QStringLiteral("tcp")});
            if (!server_.waitForStarted(5000))
                throw std::runtime_error("Xvfb does not start");
            // An Xvfb that lost the number to another exits; ours must still run and take clients.
            if (testsupport::waitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 5000) &&
                !server_.waitForFinished(300) &&
                testsupport::waitFor([&] { return !xdotool({QStringLiteral("getdisplaygeometry")}).isEmpty(); }, 5000))
                return;
            server_.kill();
            server_.waitForFinished();
        }
    }
    ~Display() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    const QString &name() const { return name_; }

    // xdotool with its arguments; its standard output.
    QString xdotool(const QStringList &args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The first window whose name is exactly `title`, or 0.
    unsigned long window(const QString &title) const {
        const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                       QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        return found.section(QLatin1Char('\n'), 0, 0).toULong();
    }
    unsigned long waitForWindow(const QString &title, int timeoutMs = 60000) const {
        unsigned long id = 0;
        testsupport::waitFor([&] { return (id = window(title)) != 0; }, timeoutMs);
        return id;
    }
    QImage screenshot() const {
        const QString file = QDir::temp().filePath(QStringLiteral("orvalin-e2e-%1.png").arg(getpid()));
        QProcess p;
        p.start(QStringLiteral("import"), {QStringLiteral("-display"), name_, QStringLiteral("-window"),
                                           QStringLiteral("root"), file});
        p.waitForFinished(20000);
        QImage image(file);
        QFile::remove(file);
        return image;
    }
    // Presses Return in window `box` until `done`: a box that has just appeared
    // may not take the keyboard yet.
    bool answer(unsigned long box, const std::function<bool()> &done) const {
        for (int attempt = 0; attempt < 10 && !done(); ++attempt) {
            focus(box);
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            testsupport::waitFor(done, 2000);
        }
        return done();
    }

    // Gives `window` the keyboard, once it is mapped and can take it.
    bool focus(unsigned long window) const {
        return testsupport::waitFor(
            [&] {
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
                return xdotool({QStringLiteral("getwindowfocus")}) == QString::number(window);
            },
            10000);
    }

    // What a window manager's close box does: WM_DELETE_WINDOW to the window.
    void closeWindow(unsigned long window) const {
        ASSERT_TRUE(sendCloseRequest(name_.toStdString(), window));
    }

private:
    static bool abstractSocketTaken(int n) {
        QFile sockets(QStringLiteral("/proc/net/unix"));
        if (!sockets.open(QIODevice::ReadOnly))
            return false;
        const QByteArray name = "@/tmp/.X11-unix/X" + QByteArray::number(n);
        for (const QByteArray &line : sockets.readAll().split('\n'))
            if (line.endsWith(' ' + name))
                return true;
        return false;
    }

    QString name_;
    QProcess server_;
};

// Answers GET requests with a small page, except paths under /hang, which it
// never answers. Remembers each request's path and headers.
class PageServer : public QObject {
public:
    PageServer() {
        if (!server_.listen(QHostAddress::LocalHost))
            throw std::runtime_error("cannot listen on 127.0.0.1");
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    buffers_[s] += s->readAll();
                    const int end = buffers_[s].indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffers_[s].left(end);
                    buffers_[s].remove(0, end + 4);
                    const QList<QByteArray> lines = head.split('\n');
                    Request r;
                    r.path = QString::fromLatin1(lines.value(0).split(' ').value(1));
                    for (const QByteArray &line : lines.mid(1)) {
                        const int colon = line.indexOf(':');
                        if (colon > 0)
                            r.headers.insert(QString::fromLatin1(line.left(colon)).toLower(),
                                             QString::fromLatin1(line.mid(colon + 1).trimmed()));
                    }
                    requests.append(r);
                    if (r.path.startsWith(QStringLiteral("/hang")))
                        return;
                    const QByteArray body = "<html><body><h1>" + r.path.toUtf8() + "</h1></body></html>";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path); }
    bool saw(const QString &path) const {
        return std::any_of(requests.begin(), requests.end(), [&](const Request &r) { return r.path == path; });
    }

    struct Request {
        QString path;
        QHash<QString, QString> headers;
    };
    QList<Request> requests;

private:
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

// A folder to run the reader in: database/data.mdb, the settings in a config
// folder of its own, and an empty HOME.
struct ReaderFolder {
    testsupport::TempDir dir;
    QString work = QString::fromStdString(dir.file("work"));
    QString home = QString::fromStdString(dir.file("home"));
    QString config = QString::fromStdString(dir.file("config"));
    QString runtime = QString::fromStdString(dir.file("runtime"));

    explicit ReaderFolder(const std::vector<jet::Table> &tables) {
        for (const QString &d : {work + QStringLiteral("/database"), home, config + QStringLiteral("/orvalin"), runtime})
            QDir().mkpath(d);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write((work + QStringLiteral("/database/data.mdb")).toStdString(), tables);
        testsupport::writeFile((config + QStringLiteral("/orvalin/orvalin.conf")).toStdString(),
                               "[catalogue]\npassword=" + QString::fromStdU16String(kPassword).toStdString() + "\n");
    }

    void start(QProcess &reader, Display &display, const QMap<QString, QString> &extra = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/nonexistent"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        for (const char *v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "QT_DISABLE_SHADER_DISK_CACHE",
                              "MESA_SHADER_CACHE_DISABLE"})
            env.remove(QString::fromLatin1(v));
        // The web engine's sandbox cannot run as root; only then is it turned off.
        if (geteuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        reader.setProcessEnvironment(env);
        reader.setWorkingDirectory(work);
        reader.setProcessChannelMode(QProcess::MergedChannels);
        // Now and then, late in a long test run, a client cannot reach a fresh
        // Xvfb that took xdotool's connection a moment before; the program then
        // ends at once saying so. That is the display's trouble, not the
        // program's: such a start is made again on a new display.
        for (int attempt = 0;; ++attempt) {
            env.insert(QStringLiteral("DISPLAY"), display.name());
            reader.setProcessEnvironment(env);
            reader.start(QString::fromStdString(testsupport::binDir() + "/orvalin"), {});
            reader.waitForStarted(10000);
            if (attempt == 2 || reader.waitForFinished(3000) == false)
                return;
            const QByteArray said = reader.readAll();
            if (!said.contains("could not connect to display")) {
                std::cerr << said.toStdString();
                return;
            }
            display.restart();
        }
    }

    // Every file under `folder`, relative to it.
    static QStringList filesUnder(const QString &folder) {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        return files;
    }
};

const QString kCaption = QStringLiteral("Orvalin V2.0 预览版 build 20101022 永久免费的读报软件");

// The rows of the screenshot's tree column drawn in the selection's blue.
std::pair<int, int> selectedRows(const QImage &shot, int x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const QColor c(shot.pixel(x, y));
        if (c.blue() > 150 && c.blue() > c.red() + 80) {
            if (top < 0)
                top = y;
            bottom = y;
        } else if (top >= 0) {
            break;
        }
    }
    return {top, bottom};
}

bool waitForExit(QProcess &p, int timeoutMs) {
    return testsupport::waitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
}

class ReaderEndToEnd : public testing::Test {
protected:
    void TearDown() override {
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished(5000);
        }
        if (HasFailure())
            std::cerr << "reader's output:\n" << reader.readAll().toStdString() << '\n';
    }
    QProcess reader;
};

TEST_F(ReaderEndToEnd, MouseDoubleClickOnASonLoadsItsPageAndClosingEndsWithStatus0LeavingHomeUntouched) {
    Display display;
    PageServer server;
    const ReaderFolder folder({rootdata({{T("国内报纸"), L(1)}}), parentdata({{T("国内报纸"), T("北京")}}),
                               sondata({{T("国内报纸"), T("北京"), T("慢报"), T(server.url(QStringLiteral("/hang/slow")).toStdString())},
                                        {T("国内报纸"), T("北京"), T("乙报"), T(server.url(QStringLiteral("/b")).toStdString())}})});
    folder.start(reader, display);
    const unsigned long window = display.waitForWindow(kCaption);
    ASSERT_NE(window, 0u) << "no main window";
    const QStringList geometry = display.xdotool({QStringLiteral("getwindowgeometry"), QString::number(window)})
                                     .split(QLatin1Char('\n'));
    ASSERT_GE(geometry.size(), 2);
    EXPECT_TRUE(geometry[1].contains(QStringLiteral("192,107"))) << geometry[1].toStdString();

    // The keyboard is on the tree: open the root and the parent, stop on the first son.
    ASSERT_TRUE(display.focus(window));
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("500")});
    display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Down"),
                     QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down")});
    QThread::msleep(500);
    const int column = 192 + 150; // inside the tree, right of the captions' start
    const auto [top, bottom] = selectedRows(display.screenshot(), column);
    ASSERT_GE(top, 0) << "no selected row in the tree";
    const int row = bottom - top + 1;

    // A real double-click on the son below the selected one.
    display.xdotool({QStringLiteral("mousemove"), QString::number(column), QString::number(bottom + row / 2 + 1),
                     QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                     QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(testsupport::waitFor([&] { return server.saw(QStringLiteral("/b")); }, 30000));
    const auto request = std::find_if(server.requests.begin(), server.requests.end(),
                                      [](const auto &r) { return r.path == QStringLiteral("/b"); });
    EXPECT_EQ(request->headers.value(QStringLiteral("accept-language")), QStringLiteral("zh-CN,zh;q=0.9"));
    EXPECT_FALSE(server.saw(QStringLiteral("/hang/slow")));

    // Then the first son, whose page never finishes loading, and close the window meanwhile.
    display.xdotool({QStringLiteral("mousemove"), QString::number(column), QString::number((top + bottom) / 2),
                     QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                     QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(testsupport::waitFor([&] { return server.saw(QStringLiteral("/hang/slow")); }, 30000));
    QElapsedTimer closing;
    closing.start();
    display.closeWindow(window);
    ASSERT_TRUE(waitForExit(reader, 20000));
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0);
    std::cout << "closed while loading: exited after " << closing.elapsed() << " ms\n";

    EXPECT_EQ(ReaderFolder::filesUnder(folder.home), QStringList{});
    EXPECT_EQ(ReaderFolder::filesUnder(folder.config), QStringList{QStringLiteral("orvalin/orvalin.conf")});
    EXPECT_EQ(ReaderFolder::filesUnder(folder.work), QStringList{QStringLiteral("database/data.mdb")});
}

// A reader who knows only the initials: typed into the tree, Enter opens that paper.
TEST_F(ReaderEndToEnd, TypingInitialsInTheTreeThenEnterLoadsThatNewspaper) {
    Display display;
    PageServer server;
    const auto son = [&](const char *name, const char *path) {
        return jet::Row{T("国内报纸"), T("北京"), T(name), T(server.url(QString::fromLatin1(path)).toStdString())};
    };
    const ReaderFolder folder({rootdata({{T("国内报纸"), L(1)}}), parentdata({{T("国内报纸"), T("北京")}}),
                               sondata({son("人民周刊", "/rmzk"), son("长江日报", "/cjrb"), son("人民日报", "/rmrb"),
                                        son("人民日报海外版", "/rmrbhwb")})});
    folder.start(reader, display);
    const unsigned long window = display.waitForWindow(kCaption);
    ASSERT_NE(window, 0u) << "no main window";
    ASSERT_TRUE(display.focus(window));
    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("rmrb")});
    QThread::msleep(300);
    display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(testsupport::waitFor([&] { return server.saw(QStringLiteral("/rmrb")); }, 30000));
    QThread::msleep(500); // time for a second request, should one wrongly follow
    for (const char *other : {"/rmzk", "/cjrb", "/rmrbhwb"})
        EXPECT_FALSE(server.saw(QString::fromLatin1(other))) << other;
    display.closeWindow(window);
    ASSERT_TRUE(waitForExit(reader, 20000));
    EXPECT_EQ(reader.exitCode(), 0);
}

// A catalogue of 100,000 sons (10 roots × 100 parents × 100): the last son is
// reached by keys through branches never opened, and a paper by its initials.
TEST_F(ReaderEndToEnd, InAHundredThousandSonsKeysAndTheSearchOpenTheRightPaper) {
    Display display;
    PageServer server;
    std::vector<jet::Row> roots, parents, sons;
    for (int r = 0; r < 10; ++r) {
        const std::string root = "报刊" + std::to_string(r);
        roots.push_back({T(root), L(r)});
        for (int p = 0; p < 100; ++p) {
            const std::string parent = "地区" + std::to_string(p);
            parents.push_back({T(root), T(parent)});
            for (int s = 0; s < 100; ++s) {
                const QString path = QStringLiteral("/s/%1/%2/%3").arg(r).arg(p).arg(s);
                const bool named = r == 4 && p == 50 && s == 50;
                sons.push_back({T(root), T(parent), T(named ? "人民日报" : "报" + path.toStdString()),
                                T(server.url(named ? QStringLiteral("/rmrb") : path).toStdString())});
            }
        }
    }
    const ReaderFolder folder({rootdata(std::move(roots)), parentdata(std::move(parents)), sondata(std::move(sons))});
    folder.start(reader, display);
    const unsigned long window = display.waitForWindow(kCaption);
    ASSERT_NE(window, 0u) << "no main window";
    ASSERT_TRUE(display.focus(window));
    // The last root, opened; its last parent, opened; its last son.
    display.xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("End"),
                     QStringLiteral("Right"), QStringLiteral("End"), QStringLiteral("Right"), QStringLiteral("End"),
                     QStringLiteral("Return")});
    ASSERT_TRUE(testsupport::waitFor([&] { return server.saw(QStringLiteral("/s/9/99/99")); }, 30000));

    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("rmrb")});
    QThread::msleep(300);
    display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(testsupport::waitFor([&] { return server.saw(QStringLiteral("/rmrb")); }, 30000));
    QStringList pages;
    for (const auto &r : server.requests)
        if (r.path != QStringLiteral("/favicon.ico"))
            pages << r.path;
    EXPECT_EQ(pages, (QStringList{QStringLiteral("/s/9/99/99"), QStringLiteral("/rmrb")}));
    display.closeWindow(window);
    ASSERT_TRUE(waitForExit(reader, 20000));
    EXPECT_EQ(reader.exitCode(), 0);
}

TEST_F(ReaderEndToEnd, AMissingCatalogueGivesTheErrorBoxBeforeTheWindow) {
    Display display;
    const ReaderFolder folder({rootdata({}), parentdata({}), sondata({})});
    QFile::remove(folder.work + QStringLiteral("/database/data.mdb"));
    folder.start(reader, display);
    // The box carries the application title, which the program file's name gives.
    const unsigned long box = display.waitForWindow(QStringLiteral("orvalin"));
    ASSERT_NE(box, 0u);
    EXPECT_EQ(display.window(kCaption), 0u);
    unsigned long window = 0;
    EXPECT_TRUE(display.answer(box, [&] { return (window = display.window(kCaption)) != 0; }));
    display.closeWindow(window);
    ASSERT_TRUE(waitForExit(reader, 20000));
    EXPECT_EQ(reader.exitCode(), 0);
}

TEST_F(ReaderEndToEnd, WithoutTheWebEnginesHelperProcessApplicationErrorAndStatus1) {
    Display display;
    const ReaderFolder folder({rootdata({}), parentdata({}), sondata({})});
    folder.start(reader, display, {{QStringLiteral("QTWEBENGINEPROCESS_PATH"), QStringLiteral("/nonexistent/QtWebEngineProcess")}});
    const unsigned long box = display.waitForWindow(QStringLiteral("Application Error"));
    ASSERT_NE(box, 0u);
    EXPECT_EQ(display.window(kCaption), 0u);
    ASSERT_TRUE(display.answer(box, [&] { return reader.state() == QProcess::NotRunning; }));
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 1);
    EXPECT_EQ(display.window(kCaption), 0u);
}

} // namespace
