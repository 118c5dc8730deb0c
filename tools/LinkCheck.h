#pragma once

#include <QString>

#include <iosfwd>
#include <string>
#include <vector>

namespace tooling {

// orvalin-catalogue check --links: asks every sonurl on the network, through
// Qt Network, and says per entry whether the address still serves its paper
// and what to write instead when it moved. Needs a QCoreApplication.
class LinkCheck {
public:
    struct Entry {
        std::string where; // FILE:sondata:ROW, as check names rows
        std::string name;
        std::string url;
    };

    struct Options {
        int jobs = 8;              // entries in flight at once
        int timeoutSeconds = 15;   // each request
        int totalSeconds = 900;    // the whole run; entries not done by then are reported unchecked
        QString caCertificates;    // a PEM file of certificates trusted beside the system's
        bool terminal = false;     // a progress line, and names escaped
        std::string shown;         // the catalogue, for the summary line
    };

    enum class Outcome {
        Fine,
        Redirected,     // works, from another address: write that one
        HttpsAvailable, // an http address whose https form works too
        HttpError,      // 4xx or 5xx
        NameNotFound,
        Refused,
        TimedOut,
        CertificateRefused,
        RedirectLoop,   // or too many redirects
        NetworkError,   // any other failure, and addresses that are not http or https
        NotChecked,     // the total time ran out first
    };

    // Whether the reader's page view would fail to show the entry's paper.
    static bool broken(Outcome outcome) { return outcome >= Outcome::HttpError; }

    // Checks `entries`, at most one request at a time per host, and writes one
    // line per entry as each completes, then a summary. Returns the exit status:
    // 1 when any entry is broken or unchecked, else 0. Problems with the options
    // (an unreadable certificate file) go to `err` with status 2.
    static int run(const std::vector<Entry> &entries, const Options &options, std::ostream &out, std::ostream &err);
};

} // namespace tooling
