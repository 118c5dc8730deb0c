#pragma once

#include "platform/ado/TADOConnection.h"
#include "platform/ado/TADOQuery.h"

#include <QString>

#include <memory>
#include <string>

// The catalogue database: one connection and one query component per query
// shape. Every use runs the query cycle: Close, set Connection, clear SQL,
// build, add the line, Open. Names are bound as parameters, never pasted into
// the statement, so a name holding a quote is just a name.
class CatalogueStore {
public:
    // Relative to the working folder, "\" separating folders, as the engine takes it.
    // A store given it looks further when the working folder has none (CatalogueLocation).
    static inline const QString kDataSource = QStringLiteral("database\\data.mdb");

    static inline const QString kRootListing = QStringLiteral("select * from rootdata order by rootsort asc");
    static inline const QString kParentListing = QStringLiteral("select * from parentdata where rootname=:rootname");
    static inline const QString kSonListing =
        QStringLiteral("select * from sondata where rootname=:rootname and parentname=:parentname");
    static inline const QString kAddressLookup = QStringLiteral("select * from sondata where sonname=:sonname");

    // The five entries, in order; the password is the setting's, quoted when it must be.
    static QString connectionString(const QString &databasePassword, const QString &dataSource = kDataSource);

    explicit CatalogueStore(const QString &databasePassword, const QString &dataSource = kDataSource);
    // The components stay where they are (each query keeps its connection), reading ahead and all.
    CatalogueStore(CatalogueStore &&) = default;

    // For a password known only after the components exist (the window reads
    // the setting when it loads the tree). Takes effect on the next connect.
    void setDatabasePassword(const QString &databasePassword);

    // Starts reading the catalogue and running the three listings' statements
    // apart from the caller's thread, for the loading to take over once it has
    // connected with the password (ado::TADOConnection::readAhead). Whatever
    // fails here is met, and reported, by the loading as before.
    void readAhead();

    // ADOQuery1: rootdata by rootsort.
    void openRootListing();
    // ADOQuery2: the parents of ADOQuery1's current root.
    void openParentListing();
    // ADOQuery3: the sons of ADOQuery1's current root and ADOQuery2's current parent.
    void openSonListing();
    // ADOQuery4: the sonurl of the first row named `sonName`, as wide text.
    std::u16string lookupAddress(const std::string &sonName);

    std::unique_ptr<ado::TADOConnection> ADOConnection1;
    std::unique_ptr<ado::TADOQuery> ADOQuery1;
    std::unique_ptr<ado::TADOQuery> ADOQuery2;
    std::unique_ptr<ado::TADOQuery> ADOQuery3;
    std::unique_ptr<ado::TADOQuery> ADOQuery4; // attached by its first cycle

private:
    // Before each connect, so that a catalogue put in place later is found.
    void locate();

    QString dataSource_;
    QString password_;
    struct Binding {
        const char *name;
        std::string value;
    };
    template <typename Build>
    void runQueryCycle(ado::TADOQuery &query, const QString &text, Build build);
};
