#pragma once

#include "platform/jet/sql/Database.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ado {

// The connection to the catalogue database through the Jet 4.0 provider. It
// connects on the first open of a query and then stays open; a failed attempt
// leaves it closed, and the next open tries again.
class TADOConnection {
public:
    static constexpr const char *kJetProvider = "Microsoft.Jet.OLEDB.4.0";

    explicit TADOConnection(QString name = QStringLiteral("ADOConnection1"));
    ~TADOConnection();
    TADOConnection(const TADOConnection &) = delete;
    TADOConnection &operator=(const TADOConnection &) = delete;

    const QString &Name() const { return name_; }

    // Entries "Key=Value" joined by ";". Holds the database password: never put it in a message.
    const QString &ConnectionString() const { return connectionString_; }
    void setConnectionString(const QString &text);
    bool LoginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
    // The connection string's Provider entry; setting it rewrites that entry.
    QString Provider() const;
    void setProvider(const QString &provider);

    bool Connected() const { return database_ != nullptr; }
    void setConnected(bool connected);
    void Open();
    void Close();

    // Runs a statement, connecting first when closed. Engine failures are EOleException.
    jet::sql::ResultSet execute(const QString &statement, const jet::sql::Parameters &parameters);

    // Statements handed to the engine over the connection's life, refused ones included.
    std::uint64_t statementsRun() const { return statements_; }
    // Successful connects over the connection's life.
    std::uint64_t connectsMade() const { return connects_; }
    // What the engine may keep between statements; takes effect on the next connect.
    void setEngineOptions(const jet::sql::EngineOptions &options) { engineOptions_ = options; }
    // Statements answer from one reading of the file until unpinned (jet::sql::Database::setPinned).
    void setPinned(bool pinned);
    // Starts reading the Data Source's file on a thread of its own, `statements` run
    // on it, for the next connect to take over (jet::sql::ReadAhead) if its file,
    // password and options are still those. Only while closed, through the Jet provider.
    void readAhead(std::vector<std::pair<QString, jet::sql::Parameters>> statements);

    // The file a Data Source names, as bytes. The program's own form is Windows':
    // relative to the working folder, a backslash separating folders (database\data.mdb).
    // A source starting with "/" is a Linux path, taken as it is, backslashes and
    // all; the catalogue tool passes what the user named that way. Text is
    // FileName's, so names that are not UTF-8 keep every byte.
    static std::string filePath(const QString &dataSource);

    // The value of a connection string entry, key letter case ignored; empty when absent.
    static QString entry(const QString &connectionString, const QString &key);

private:
    bool throughJet() const;     // the Provider entry names the Jet provider
    std::string dataFile() const; // the file the Data Source entry names

    QString name_;
    QString connectionString_;
    bool loginPrompt_ = true;
    bool pinned_ = false;
    jet::sql::EngineOptions engineOptions_;
    std::unique_ptr<jet::sql::ReadAhead> ahead_;
    std::unique_ptr<jet::sql::Database> database_;
    std::uint64_t statements_ = 0;
    std::uint64_t connects_ = 0;
};

} // namespace ado
