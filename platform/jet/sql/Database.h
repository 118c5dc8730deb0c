#pragma once

#include "ResultSet.h"

#include "platform/jet/Value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jet::sql {

// What the engine may keep between statements. Both off is the plain way:
// every statement reads its table from the file and scans it whole.
struct EngineOptions {
    bool keepTables = true; // keep the rows read while the file is unchanged
    bool useIndexes = true; // hash indexes on the where-columns, built on first use
};

using Parameters = std::vector<std::pair<std::string, Value>>;

// A read-only session on one Jet file: runs select statements against the file
// as it is at that moment. Before every statement the file is asked whether it is
// still the one read (JetFile::diskState, whose bytes decide: a touch changes
// nothing); whatever was kept is dropped as soon as it is not. Failures are
// SqlError with Jet's wording. The tables kept (KeptTable), the comparisons
// (Criteria) and the hash indexes (HashIndex) each have a file of their own.
class Database {
public:
    // Opens and checks the file and its password at once.
    Database(std::string path, std::u16string password, EngineOptions options = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    ResultSet execute(const QString &statement, const Parameters &parameters = {});

    // While pinned, statements answer from the reading of the file already taken,
    // however the file changes meanwhile: a catalogue load sees one consistent file
    // and does not read it again for every change. Unpinned, the next statement
    // looks at the file again.
    void setPinned(bool pinned);

    const std::string &path() const;
    // Statements run so far, refused ones included.
    std::uint64_t statementsRun() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace jet::sql
