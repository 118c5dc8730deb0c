#include "LinkCheck.h"

#include "CatalogueTool.h"
#include "TerminalText.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <deque>
#include <optional>
#include <ostream>
#include <set>

namespace tooling {

namespace {

constexpr int kMaxRedirects = 10;

using Outcome = LinkCheck::Outcome;

struct Result {
    Outcome outcome;
    std::string text;
};

std::string text(const QUrl &url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

// What one entry is doing: the addresses asked so far, the request under way.
struct Job {
    QUrl url;          // the next or current request
    QList<QUrl> chain; // every address asked in this phase, the first one first
    bool probingHttps = false; // the http address answered; now its https form is asked
    QNetworkReply *reply = nullptr;
    QTimer *timer = nullptr;
    QStringList sslErrors;
    std::optional<Result> result;
};

class Checker {
public:
    Checker(const std::vector<LinkCheck::Entry> &entries, const LinkCheck::Options &options, std::ostream &out,
            QSslConfiguration ssl)
        : entries_(entries), options_(options), out_(out), ssl_(std::move(ssl)), jobs_(entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            pending_.push_back(i);
            urls_.emplace_back(QString::fromStdString(entries[i].url), QUrl::StrictMode);
        }
    }

    int run() {
        clock_.start();
        QTimer total;
        total.setSingleShot(true);
        QObject::connect(&total, &QTimer::timeout, [this] { stopAll(); });
        total.start(options_.totalSeconds * 1000);
        QTimer progress; // time left moves on between answers too
        if (options_.terminal) {
            QObject::connect(&progress, &QTimer::timeout, [this] { drawProgress(); });
            progress.start(1000);
        }
        pump();
        if (!finished())
            loop_.exec();
        if (options_.terminal)
            out_ << "\r\x1b[K";
        return summary();
    }

private:
    bool finished() const { return done_ == entries_.size(); }

    // Starts what may start: first the entries whose next request waits for
    // its host, then new entries while fewer than `jobs` are in flight.
    void pump() {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (busyHosts_.contains(hostOf(jobs_[*it].url))) {
                ++it;
                continue;
            }
            const std::size_t entry = *it;
            it = waiting_.erase(it);
            send(entry);
        }
        while (inFlight_ < static_cast<std::size_t>(options_.jobs) && !pending_.empty()) {
            const auto it = std::find_if(pending_.begin(), pending_.end(),
                                         [this](std::size_t e) { return !busyHosts_.contains(hostOf(urls_[e])); });
            if (it == pending_.end())
                break; // every pending entry's host is busy; an answer frees one
            const std::size_t entry = *it;
            pending_.erase(it);
            ++inFlight_;
            begin(entry, urls_[entry]);
        }
        if (finished())
            loop_.quit();
    }

    static QString hostOf(const QUrl &url) { return url.host().toLower(); }

    void begin(std::size_t entry, const QUrl &url) {
        Job &job = jobs_[entry];
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            url.host().isEmpty()) {
            finish(entry, {Outcome::NetworkError, "not an http or https address"});
            return;
        }
        job.url = url;
        job.chain = {url};
        ask(entry);
    }

    // The job's url next, once its host has no other request of ours.
    void ask(std::size_t entry) {
        if (busyHosts_.contains(hostOf(jobs_[entry].url)))
            waiting_.push_back(entry);
        else
            send(entry);
    }

    void send(std::size_t entry) {
        Job &job = jobs_[entry];
        busyHosts_.insert(hostOf(job.url));
        QNetworkRequest request(job.url);
        // Each hop is looked at here: to name the address to write, and to see loops.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("orvalin-catalogue/2.0 (link check)"));
        request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/pdf,*/*;q=0.8");
        request.setSslConfiguration(ssl_);
        job.sslErrors.clear();
        job.reply = manager_.get(request);
        job.timer = new QTimer(job.reply);
        job.timer->setSingleShot(true);
        QObject::connect(job.timer, &QTimer::timeout, job.timer, [this, entry] {
            answered(entry, Result{Outcome::TimedOut, "timed out after " + std::to_string(options_.timeoutSeconds) + " s"});
        });
        job.timer->start(options_.timeoutSeconds * 1000);
        // The status line and headers say all; the page itself is not needed.
        // The timer is the context of every connection of ours, so that they
        // alone can be cut: the reply's own, to its manager, must stay.
        QObject::connect(job.reply, &QNetworkReply::metaDataChanged, job.timer, [this, entry] {
            if (jobs_[entry].reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                answered(entry, std::nullopt);
        });
        QObject::connect(job.reply, &QNetworkReply::finished, job.timer, [this, entry] { answered(entry, std::nullopt); });
        QObject::connect(job.reply, &QNetworkReply::sslErrors, job.timer, [this, entry](const QList<QSslError> &errors) {
            for (const QSslError &e : errors)
                jobs_[entry].sslErrors << e.errorString();
        });
    }

    // The current request's answer (its status, or the failure `failed`).
    void answered(std::size_t entry, std::optional<Result> failed) {
        Job &job = jobs_[entry];
        QNetworkReply *reply = job.reply;
        if (!reply)
            return;
        job.reply = nullptr;
        job.timer->stop();
        QObject::disconnect(reply, nullptr, job.timer, nullptr);
        const QString host = hostOf(job.url);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        const QByteArray location = reply->rawHeader("Location");
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorString = reply->errorString();
        // The page itself is not read. A reply already failing (an HTTP error
        // status) finishes on its own; aborting it would be a second error.
        if (reply->isRunning() && error == QNetworkReply::NoError)
            reply->abort();
        reply->deleteLater();
        busyHosts_.erase(host);

        if (!failed && status.isValid())
            onStatus(entry, status.toInt(), reason.toStdString(), location);
        else
            onFailure(entry, failed ? *failed : failure(job, error, errorString));
        pump();
    }

    Result failure(const Job &job, QNetworkReply::NetworkError error, const QString &errorString) const {
        switch (error) {
        case QNetworkReply::HostNotFoundError:
            return {Outcome::NameNotFound, "name not found: " + job.url.host().toStdString()};
        case QNetworkReply::ConnectionRefusedError:
            return {Outcome::Refused, "refused"};
        case QNetworkReply::TimeoutError:
            return {Outcome::TimedOut, "timed out after " + std::to_string(options_.timeoutSeconds) + " s"};
        case QNetworkReply::SslHandshakeFailedError:
            return {Outcome::CertificateRefused,
                    "certificate refused: " +
                        (job.sslErrors.isEmpty() ? errorString : job.sslErrors.join(QStringLiteral("; "))).toStdString()};
        default:
            return {Outcome::NetworkError, "network error: " + errorString.toStdString()};
        }
    }

    void onStatus(std::size_t entry, int status, const std::string &reason, const QByteArray &location) {
        Job &job = jobs_[entry];
        const std::string at = job.chain.size() > 1 ? " at " + text(job.url) : std::string();
        if (status >= 300 && status < 400) {
            if (location.isEmpty())
                return onFailure(entry, {Outcome::HttpError, "redirect " + std::to_string(status) + " without a Location" + at});
            const QUrl next = job.url.resolved(QUrl::fromEncoded(location));
            if (job.chain.contains(next)) {
                std::string loop;
                for (const QUrl &u : job.chain)
                    loop += text(u) + " -> ";
                return onFailure(entry, {Outcome::RedirectLoop, "redirect loop: " + loop + text(next)});
            }
            if (job.chain.size() > kMaxRedirects)
                return onFailure(entry, {Outcome::RedirectLoop, "more than " + std::to_string(kMaxRedirects) +
                                                                    " redirects, the last to " + text(next)});
            job.chain << next;
            job.url = next;
            return ask(entry);
        }
        if (status >= 400) {
            if (job.probingHttps)
                return finish(entry, {Outcome::Fine, "fine"});
            const std::string kind = status < 500 ? "client error " : "server error ";
            return finish(entry, {Outcome::HttpError, kind + std::to_string(status) +
                                                         (reason.empty() ? "" : " " + reason) + at});
        }
        if (job.probingHttps) {
            // An https form that sends the reader back to http is no https form.
            if (job.url.scheme() != QLatin1String("https"))
                return finish(entry, {Outcome::Fine, "fine"});
            return finish(entry, {Outcome::HttpsAvailable, "https available; write " + text(job.url) + " instead"});
        }
        if (job.chain.size() > 1)
            return finish(entry, {Outcome::Redirected, "redirected to " + text(job.url) + "; write that instead"});
        if (job.url.scheme() == QLatin1String("http")) {
            job.probingHttps = true;
            QUrl https = job.url;
            https.setScheme(QStringLiteral("https"));
            job.url = https;
            job.chain = {https};
            return ask(entry);
        }
        finish(entry, {Outcome::Fine, "fine"});
    }

    void onFailure(std::size_t entry, const Result &result) {
        // The http address answered; that its https form did not is no fault.
        if (jobs_[entry].probingHttps && result.outcome != Outcome::NotChecked)
            return finish(entry, {Outcome::Fine, "fine"});
        finish(entry, result);
    }

    void finish(std::size_t entry, const Result &result) {
        Job &job = jobs_[entry];
        if (job.result)
            return;
        job.result = result;
        --inFlight_;
        ++done_;
        if (LinkCheck::broken(result.outcome))
            ++failures_;
        const LinkCheck::Entry &e = entries_[entry];
        const std::string line = e.where + ": '" + e.name + "' " + e.url + ": " + result.text;
        if (options_.terminal)
            out_ << "\r\x1b[K" << TerminalText::escape(line) << '\n';
        else
            out_ << line << '\n';
        drawProgress();
    }

    void drawProgress() {
        if (!options_.terminal)
            return;
        if (finished()) {
            out_.flush();
            return;
        }
        const qint64 elapsed = clock_.elapsed();
        const qint64 totalLeft = std::max<qint64>(0, options_.totalSeconds * 1000LL - elapsed);
        std::string left = "time left unknown";
        if (done_ > 0) {
            const qint64 estimate = elapsed * static_cast<qint64>(entries_.size() - done_) / static_cast<qint64>(done_);
            left = "about " + std::to_string((std::min(estimate, totalLeft) + 999) / 1000) + " s left";
        }
        out_ << "\r\x1b[K" << done_ << "/" << entries_.size() << " checked, " << failures_
             << (failures_ == 1 ? " failure, " : " failures, ") << left << std::flush;
    }

    // The total time is up: what is under way is stopped, what waits is not begun.
    void stopAll() {
        const Result late{Outcome::NotChecked,
                          "not checked: the total time limit of " + std::to_string(options_.totalSeconds) + " s ran out"};
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            Job &job = jobs_[i];
            if (job.reply) {
                QNetworkReply *reply = job.reply;
                job.reply = nullptr;
                job.timer->stop();
                QObject::disconnect(reply, nullptr, job.timer, nullptr);
                if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
                    reply->abort();
                reply->deleteLater();
            }
        }
        for (const std::size_t entry : waiting_)
            finish(entry, late);
        waiting_.clear();
        for (std::size_t i = 0; i < jobs_.size(); ++i)
            if (!jobs_[i].result && std::find(pending_.begin(), pending_.end(), i) == pending_.end())
                finish(i, late);
        for (const std::size_t entry : pending_) {
            ++inFlight_; // finish() counts it out again
            finish(entry, late);
        }
        pending_.clear();
        loop_.quit();
    }

    int summary() {
        std::size_t count[static_cast<int>(Outcome::NotChecked) + 1] = {};
        for (const Job &job : jobs_)
            if (job.result)
                ++count[static_cast<int>(job.result->outcome)];
        const auto n = [&](Outcome o) { return count[static_cast<int>(o)]; };
        const std::size_t unchecked = n(Outcome::NotChecked);
        const std::size_t broken = failures_ - unchecked;
        std::string line = options_.shown + ": " + std::to_string(entries_.size()) + " addresses: " +
                           std::to_string(n(Outcome::Fine)) + " fine, " + std::to_string(n(Outcome::Redirected)) +
                           " redirected, " + std::to_string(n(Outcome::HttpsAvailable)) + " with https available, " +
                           std::to_string(broken) + " broken";
        if (unchecked > 0)
            line += ", " + std::to_string(unchecked) + " not checked";
        out_ << (options_.terminal ? TerminalText::escape(line) : line) << '\n';
        out_.flush();
        return failures_ == 0 ? CatalogueTool::kOk : CatalogueTool::kFailed;
    }

    const std::vector<LinkCheck::Entry> &entries_;
    const LinkCheck::Options &options_;
    std::ostream &out_;
    QSslConfiguration ssl_;
    QNetworkAccessManager manager_;
    QEventLoop loop_;
    QElapsedTimer clock_;
    std::vector<Job> jobs_;
    std::vector<QUrl> urls_; // each entry's address, parsed once
    std::deque<std::size_t> pending_; // not begun
    std::deque<std::size_t> waiting_; // in flight, the next request waiting for its host
    std::set<QString> busyHosts_;
    std::size_t inFlight_ = 0;
    std::size_t done_ = 0;
    std::size_t failures_ = 0;
};

} // namespace

int LinkCheck::run(const std::vector<Entry> &entries, const Options &options, std::ostream &out, std::ostream &err) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!options.caCertificates.isEmpty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(options.caCertificates, QSsl::Pem);
        if (certificates.isEmpty()) {
            err << "orvalin-catalogue: check: " << options.caCertificates.toStdString()
                << ": no PEM certificate could be read\n";
            return CatalogueTool::kUsage;
        }
        ssl.addCaCertificates(certificates);
    }
    // Qt 6.4 warns of its own when a server closes the connection after an
    // error status (the reply is told of a second error); that is no news to
    // the user, whose line for the entry already says what went wrong.
    static QtMessageHandler qtHandler = nullptr;
    qtHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (qtHandler && !message.startsWith(QLatin1String("QNetworkReplyImplPrivate::error: Internal problem")))
            qtHandler(type, context, message);
    });
    // http_proxy, https_proxy and no_proxy, as the desktop's other programs take them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    Checker checker(entries, options, out, ssl);
    return checker.run();
}

} // namespace tooling
