// A web server on 127.0.0.1 for the page view's tests; it also answers as a
// proxy, so that a test can ask the engine for made-up host names
// (news.example.cn) with no traffic leaving the machine.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket listening on 127.0.0.1, made before the engine starts so that the
// engine can be told to use it as its proxy; a Server takes it over later.
struct ProxySocket {
    int fd;
    quint16 port;

    static ProxySocket open() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        return {fd, ntohs(address.sin_port)};
    }
    // The engine's flags for it; loopback addresses bypass the proxy, every
    // other host name comes to us.
    QByteArray engineFlags() const {
        return "--disable-gpu --proxy-server=http://127.0.0.1:" + QByteArray::number(port);
    }
};

// Serves fixed responses by path; paths under /hang get no answer; anything
// else is a small page naming its path.
class Server {
public:
    struct Response {
        QByteArray headers; // extra header lines, each ending in \r\n
        QByteArray body;
        qint64 length = -1; // when longer than the body: the rest never comes
        int firstChunk = 0; // when set: so many bytes first, the rest a moment later
    };

    // On a port of its own, or on a socket already listening on 127.0.0.1.
    explicit Server(qintptr listening = -1) {
        if (listening >= 0 ? !server_.setSocketDescriptor(listening) : !server_.listen(QHostAddress::LocalHost))
            throw std::runtime_error("cannot listen on 127.0.0.1");
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    quint16 port() const { return server_.serverPort(); }
    void page(const QString &path, const QString &html) {
        routes_[path] = {"Content-Type: text/html; charset=utf-8\r\n", html.toUtf8()};
    }
    QHash<QString, Response> &routes() { return routes_; }
    QStringList requests; // paths in the order asked
    QStringList hosts;    // the host of each request, as its request line or Host header names it

    // An address on this machine where nothing answers.
    static QUrl deadAddress() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    }

private:
    void answer(QTcpSocket *s) {
        QByteArray &buffer = buffers_[s];
        buffer += s->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        // A proxy is asked for the whole address: "GET http://news.example.cn/a HTTP/1.1".
        const QUrl target(QString::fromLatin1(head.split(' ').value(1)));
        const QString path = target.isRelative() ? target.toString() : target.path(QUrl::FullyEncoded) +
                                                                          (target.hasQuery() ? "?" + target.query() : QString());
        QString host = target.host();
        for (const QByteArray &line : head.split('\n'))
            if (host.isEmpty() && line.toLower().startsWith("host:"))
                host = QString::fromLatin1(line.mid(5).trimmed()).section(':', 0, 0);
        requests.append(path);
        hosts.append(host);
        if (path.startsWith(QStringLiteral("/hang")))
            return; // never answered
        Response r = routes_.value(path, {"Content-Type: text/html; charset=utf-8\r\n",
                                          "<html><body><h1>" + path.toUtf8() + "</h1></body></html>"});
        const QByteArray all = "HTTP/1.1 200 OK\r\n" + r.headers + "Content-Length: " +
                               QByteArray::number(std::max<qint64>(r.length, r.body.size())) + "\r\n\r\n" + r.body;
        if (r.firstChunk <= 0) {
            s->write(all);
            return;
        }
        const qsizetype split = all.size() - r.body.size() + r.firstChunk;
        s->write(all.left(split));
        s->flush();
        QPointer<QTcpSocket> later(s);
        QTimer::singleShot(300, s, [later, rest = all.mid(split)] {
            if (later)
                later->write(rest);
        });
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QHash<QString, Response> routes_;
};
