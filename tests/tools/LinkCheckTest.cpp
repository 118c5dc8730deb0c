// orvalin-catalogue check --links end to end, against web servers of the
// test's own on 127.0.0.1: no request of these tests leaves the machine.
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>

namespace {

// The servers run on threads of their own, which need an application object.
class QtEnvironment : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "LinkCheckTest";
    char *argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
[[maybe_unused]] testing::Environment *const kQt = testing::AddGlobalTestEnvironment(new QtEnvironment);

// How a path answers. A request whose target is a whole address (a proxy's
// request) is answered 200 and logged; CONNECT is refused.
struct Route {
    int status = 200;
    QByteArray location;
    int delayMs = 0;
    bool overTls = true; // false: over TLS the path is not there (404)
};

// HTTP on 127.0.0.1, and on the same port TLS when given a certificate: the
// first byte of a connection tells a TLS handshake from a request line.
class WebServer : public QThread {
public:
    WebServer(QHash<QByteArray, Route> routes, std::optional<QSslConfiguration> tls = std::nullopt)
        : routes_(std::move(routes)), tls_(std::move(tls)) {
        std::future<quint16> port = portPromise_.get_future();
        start();
        port_ = port.get();
    }
    ~WebServer() override {
        quit();
        wait();
    }
    quint16 port() const { return port_; }
    std::string base(const char *scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    void route(const QByteArray &path, const Route &r) {
        QMutexLocker lock(&mutex_);
        routes_.insert(path, r);
    }
    QStringList requests() const {
        QMutexLocker lock(&mutex_);
        return requests_;
    }
    int mostAtOnce() const {
        QMutexLocker lock(&mutex_);
        return mostAtOnce_;
    }

protected:
    void run() override {
        Listener listener(*this);
        listener.listen(QHostAddress::LocalHost);
        portPromise_.set_value(listener.serverPort());
        exec();
    }

private:
    class Listener : public QTcpServer {
    public:
        explicit Listener(WebServer &server) : server_(server) {}

    protected:
        void incomingConnection(qintptr descriptor) override {
            auto *socket = new QSslSocket(this);
            socket->setSocketDescriptor(descriptor);
            if (server_.tls_)
                socket->setSslConfiguration(*server_.tls_);
            auto buffer = std::make_shared<QByteArray>();
            auto answering = std::make_shared<bool>(false);
            connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer, answering] {
                if (server_.tls_ && !socket->isEncrypted() && buffer->isEmpty() && socket->mode() == QSslSocket::UnencryptedMode &&
                    socket->peek(1) == QByteArray(1, '\x16')) {
                    socket->startServerEncryption();
                    return;
                }
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || *answering)
                    return;
                *answering = true;
                server_.answer(socket, buffer->left(end), answering);
            });
            connect(socket, &QSslSocket::disconnected, socket, [this, socket, answering] {
                if (*answering)
                    server_.done();
                *answering = false;
                socket->deleteLater();
            });
        }

    private:
        WebServer &server_;
    };

    void answer(QSslSocket *socket, const QByteArray &head, const std::shared_ptr<bool> &answering) {
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray method = line.value(0), target = line.value(1);
        const bool tls = socket->isEncrypted();
        {
            QMutexLocker lock(&mutex_);
            requests_ << QString::fromLatin1((tls ? "TLS " : "") + method + ' ' + target);
            mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
        }
        Route route;
        if (method == "CONNECT")
            route.status = 403;
        else if (!target.startsWith('/'))
            route.status = 200;
        else {
            QMutexLocker lock(&mutex_);
            const auto it = routes_.constFind(target);
            if (it != routes_.constEnd() && (it->overTls || !tls))
                route = *it;
            else
                route.status = 404;
        }
        QTimer::singleShot(route.delayMs, socket, [this, socket, route, answering] {
            static const QHash<int, QByteArray> reasons = {{200, "OK"}, {301, "Moved Permanently"}, {302, "Found"},
                                                           {403, "Forbidden"}, {404, "Not Found"},
                                                           {500, "Internal Server Error"}};
            const QByteArray body = "<html><body>" + QByteArray::number(route.status) + "</body></html>";
            QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasons.value(route.status) +
                                  "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n";
            if (!route.location.isEmpty())
                response += "Location: " + route.location + "\r\n";
            socket->write(response + "\r\n" + body);
            *answering = false;
            done();
            socket->disconnectFromHost();
        });
    }

    void done() {
        QMutexLocker lock(&mutex_);
        --atOnce_;
    }

    QHash<QByteArray, Route> routes_;
    std::optional<QSslConfiguration> tls_;
    std::promise<quint16> portPromise_;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QStringList requests_;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
};

// A key and a certificate for 127.0.0.1, made now by openssl.
struct Certificate {
    std::string cert, key;
    Certificate(const testsupport::TempDir &dir, const std::string &name) {
        cert = dir.file(name + ".pem");
        key = dir.file(name + ".key");
        const auto r = testsupport::runProcess(
            "/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key, "-out",
                                 cert, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (r.exitCode != 0)
            throw std::runtime_error("openssl: " + r.err);
    }
    QSslConfiguration server() const {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(QSslCertificate::fromPath(QString::fromStdString(cert)).value(0));
        QFile f(QString::fromStdString(key));
        f.open(QIODevice::ReadOnly);
        c.setPrivateKey(QSslKey(&f, QSsl::Rsa));
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        return c;
    }
};

using testsupport::lines;

class LinkCheck : public testing::Test {
protected:
    // A catalogue folder whose sons are `sons` (name, address), one root and parent.
    std::string catalogue(const std::vector<std::pair<std::string, std::string>> &sons) {
        const std::string folder = dir.file("cat");
        std::filesystem::create_directories(folder);
        testsupport::writeFile(folder + "/rootdata.tsv", "rootname\trootsort:long\nR\t1\n");
        testsupport::writeFile(folder + "/parentdata.tsv", "rootname\tparentname\nR\tP\n");
        std::string rows = "rootname\tparentname\tsonname\tsonurl\n";
        for (const auto &[name, url] : sons)
            rows += "R\tP\t" + name + "\t" + url + "\n";
        testsupport::writeFile(folder + "/sondata.tsv", rows);
        return folder;
    }
    // No proxy from the machine: every request goes where its address says, here.
    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> e = {{"http_proxy", ""},  {"https_proxy", ""}, {"HTTP_PROXY", ""},
                                                {"HTTPS_PROXY", ""}, {"all_proxy", ""},   {"ALL_PROXY", ""},
                                                {"no_proxy", ""},    {"NO_PROXY", ""}};
        for (auto &[k, v] : extra)
            e[k] = v;
        return e;
    }
    std::string tool() const { return testsupport::binDir() + "/orvalin-catalogue"; }
    testsupport::TempDir dir;
};

// The entry line a run prints for son `name` at `url`, row `row`.
std::string line(const std::string &folder, int row, const std::string &name, const std::string &url,
                 const std::string &text) {
    return folder + "/sondata.tsv:sondata:" + std::to_string(row) + ": '" + name + "' " + url + ": " + text;
}

// On a terminal every line is written after "\r\x1b[K", which wipes the progress line.
std::vector<std::string> terminalLines(const std::string &out) {
    std::vector<std::string> result;
    for (const std::string &l : lines(out)) {
        const std::size_t at = l.rfind("\r\x1b[K");
        result.push_back(at == std::string::npos ? l : l.substr(at + 4));
    }
    return result;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Every outcome a local server can give, each entry's line as the tool words it.
TEST_F(LinkCheck, EachOutcomeThroughAPipeAndAPseudoTerminal) {
    const Certificate trusted(dir, "trusted"), stranger(dir, "stranger");
    WebServer web({{"/ok", {200, {}, 0, false}},
                   {"/both", {}},
                   {"/r1", {301, "/r2"}},
                   {"/r2", {302, "r3"}}, // relative to /r2
                   {"/r3", {301, "/ok"}},
                   {"/loop1", {302, "/loop2"}},
                   {"/loop2", {302, "/loop1"}},
                   {"/gone", {301, "/missing"}},
                   {"/broken", {500}},
                   {"/slow", {200, {}, 4000}}},
                  trusted.server());
    web.route("/tohttps", {301, QByteArray::fromStdString(web.base("https") + "/both")});
    const WebServer untrusted({{"/ok", {}}}, stranger.server());
    quint16 closed = 0;
    {
        QTcpServer s; // a port that was just free, and is again: nobody listens there
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        closed = s.serverPort();
    }
    const std::string http = web.base(), https = web.base("https");
    const struct {
        std::string name, url, text;
    } sons[] = {
        {"fine", http + "/ok", "fine"},
        {"fine over https", https + "/both", "fine"},
        {"https too", http + "/both", "https available; write " + https + "/both instead"},
        {"chain", http + "/r1", "redirected to " + http + "/ok; write that instead"},
        {"to https", http + "/tohttps", "redirected to " + https + "/both; write that instead"},
        {"loop", http + "/loop1",
         "redirect loop: " + http + "/loop1 -> " + http + "/loop2 -> " + http + "/loop1"},
        {"gone", http + "/gone", "client error 404 Not Found at " + http + "/missing"},
        {"missing", http + "/missing", "client error 404 Not Found"},
        {"broken", http + "/broken", "server error 500 Internal Server Error"},
        {"slow", http + "/slow", "timed out after 1 s"},
        {"refused", "http://127.0.0.1:" + std::to_string(closed) + "/", "refused"},
        {"stranger", untrusted.base("https") + "/ok", "certificate refused: "},
    };
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto &son : sons)
        entries.emplace_back(son.name, son.url);
    const std::string folder = catalogue(entries);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(sons); ++i)
        expected.push_back(line(folder, static_cast<int>(i) + 1, sons[i].name, sons[i].url, sons[i].text));
    expected.push_back(folder + ": 12 addresses: 2 fine, 2 redirected, 1 with https available, 7 broken");
    expected = sorted(expected);

    const std::vector<std::string> args = {"check", "--links",         "-j",     "4", "--timeout", "1",
                                           "--ca-certificates",        trusted.cert, folder};
    // The certificate's wording is Qt's; that it is named is ours.
    const auto compare = [&](std::vector<std::string> got) {
        got = sorted(got);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (expected[i].ends_with("certificate refused: ")) {
                EXPECT_TRUE(got[i].starts_with(expected[i]) && got[i].size() > expected[i].size()) << got[i];
            } else {
                EXPECT_EQ(got[i], expected[i]);
            }
        }
    };

    const auto piped = testsupport::runProcess(tool(), args, dir.path(), env());
    EXPECT_EQ(piped.exitCode, 1) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.find_first_of("\r\x1b"), std::string::npos) << "no progress line when piped";
    compare(lines(piped.out));
    EXPECT_EQ(lines(piped.out).back(), folder + ": 12 addresses: 2 fine, 2 redirected, 1 with https available, 7 broken");
    // At most one request at a time per host, all of them on 127.0.0.1.
    EXPECT_EQ(web.mostAtOnce(), 1);
    EXPECT_TRUE(web.requests().contains(QStringLiteral("TLS GET /both"))) << web.requests().join(QLatin1Char('\n')).toStdString();

    const auto terminal = testsupport::runInTerminal(tool(), args, dir.path(), env());
    EXPECT_EQ(terminal.exitCode, 1) << terminal.err;
    EXPECT_NE(terminal.out.find("/12 checked, "), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find(" s left"), std::string::npos) << terminal.out;
    compare(terminalLines(terminal.out));
    EXPECT_EQ(web.mostAtOnce(), 1);
}

// The summary comes last, whatever order the answers came in.
TEST_F(LinkCheck, EveryAddressFineExitsZeroWithTheSummaryLast) {
    // Over TLS the pages are not there: the https form that answers 404 is no better address.
    const Certificate certificate(dir, "server");
    WebServer web({{"/a", {200, {}, 0, false}}, {"/b", {200, {}, 0, false}}}, certificate.server());
    const std::string folder = catalogue({{"a", web.base() + "/a"}, {"b", web.base() + "/b"}});
    const auto r = testsupport::runProcess(
        tool(), {"check", "--links", "--ca-certificates", certificate.cert, folder}, dir.path(), env());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto got = lines(r.out);
    ASSERT_EQ(got.size(), 3u) << r.out;
    EXPECT_EQ(got.back(), folder + ": 2 addresses: 2 fine, 0 redirected, 0 with https available, 0 broken");
    EXPECT_EQ(sorted({got[0], got[1]}), sorted({line(folder, 1, "a", web.base() + "/a", "fine"),
                                                line(folder, 2, "b", web.base() + "/b", "fine")}));
}

// The total time bounds the run: what is under way or waiting is reported unchecked.
TEST_F(LinkCheck, TheTotalTimeLimitLeavesTheRestUnchecked) {
    WebServer web({{"/slow1", {200, {}, 5000}}, {"/slow2", {200, {}, 5000}}});
    const std::string folder = catalogue({{"one", web.base() + "/slow1"}, {"two", web.base() + "/slow2"}});
    const auto r = testsupport::runProcess(tool(), {"check", "--links", "--timeout", "30", "--total", "1", folder},
                                           dir.path(), env());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string late = "not checked: the total time limit of 1 s ran out";
    EXPECT_EQ(sorted(lines(r.out)),
              sorted({line(folder, 1, "one", web.base() + "/slow1", late), line(folder, 2, "two", web.base() + "/slow2", late),
                      folder + ": 2 addresses: 0 fine, 0 redirected, 0 with https available, 0 broken, 2 not checked"}));
    // One host: the second never went out while the first was under way.
    EXPECT_EQ(web.requests(), QStringList{QStringLiteral("GET /slow1")});
}

// The environment's proxy carries every request: the address's own name is
// never looked up, only the proxy on 127.0.0.1 is asked.
TEST_F(LinkCheck, TheEnvironmentsProxyIsHonoured) {
    WebServer proxy({});
    const std::string folder = catalogue({{"far", "http://paper.invalid/front"}});
    const std::string at = proxy.base();
    const auto r = testsupport::runProcess(tool(), {"check", "--links", folder}, dir.path(),
                                           env({{"http_proxy", at}, {"https_proxy", at}}));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(lines(r.out).front(), line(folder, 1, "far", "http://paper.invalid/front", "fine"));
    const QStringList asked = proxy.requests();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first(), QStringLiteral("GET http://paper.invalid/front"));
    // The https form is asked through the proxy too (CONNECT, refused here).
    EXPECT_TRUE(asked.contains(QStringLiteral("CONNECT paper.invalid:443"))) << asked.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LinkCheck, WrongUsageIsRefusedBeforeAnyRequest) {
    const std::string folder = catalogue({{"a", "http://127.0.0.1:9/"}});
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"check", "-j", "4", folder}, "orvalin-catalogue: check: -j goes with --links\n"},
        {{"check", "--links", "-j", "0", folder}, "orvalin-catalogue: check: -j takes one whole number from 1 to 256\n"},
        {{"check", "--links", "--timeout", "x", folder},
         "orvalin-catalogue: check: --timeout takes one whole number from 1 to 3600\n"},
        {{"check", "--total", "5", folder}, "orvalin-catalogue: check: --total goes with --links\n"},
    };
    for (const auto &c : cases) {
        const auto r = testsupport::runProcess(tool(), c.args, dir.path(), env());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    }
    const auto r = testsupport::runProcess(
        tool(), {"check", "--links", "--ca-certificates", dir.file("none.pem"), folder}, dir.path(), env());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "orvalin-catalogue: check: " + dir.file("none.pem") + ": no PEM certificate could be read\n");
}

} // namespace
