#pragma once

#include "TField.h"
#include "TParameters.h"
#include "TStrings.h"

#include "platform/jet/sql/Database.h"
#include "platform/jet/sql/ResultSet.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ado {

class TADOConnection;

// A query on a connection: the statement is the SQL lines; Open runs it and
// stands on the first row of the result (or at its end when it has none).
class TADOQuery {
public:
    explicit TADOQuery(QString name);
    ~TADOQuery();
    TADOQuery(const TADOQuery &) = delete;
    TADOQuery &operator=(const TADOQuery &) = delete;

    const QString &Name() const { return name_; }

    TADOConnection *Connection() const { return connection_; }
    void setConnection(TADOConnection *connection);
    TStrings &SQL() { return sql_; }
    const TStrings &SQL() const { return sql_; }
    // With ParamCheck (the default), ":name" outside quotes makes a parameter.
    bool ParamCheck() const { return paramCheck_; }
    void setParamCheck(bool check) { paramCheck_ = check; }
    TParameters &Parameters();

    // Connects first when the connection is closed. A failure leaves the query closed.
    void Open();
    // Releases the result; closing a closed query does nothing.
    void Close();
    bool Active() const { return result_ != nullptr; }

    // Past the last row; true on a closed query.
    bool Eof() const;
    // Rows of the open result; EDatabaseError on a closed query.
    int RecordCount() const;
    // EDatabaseError "<Name>: Field '<name>' not found" when the result has no such column.
    TField *FieldByName(const QString &name);
    // The same field, or null when the result has no such column.
    TField *FindField(const QString &name);
    // From the last row it sets Eof; EDatabaseError on a closed query.
    void Next();

private:
    void checkActive() const;
    void syncParameters();

    QString name_;
    TADOConnection *connection_ = nullptr;
    TStrings sql_;
    bool paramCheck_ = true;
    TParameters parameters_;
    quint64 parsedRevision_ = ~quint64{0};
    QString parsedText_;
    QStringList parsedLines_; // parsedText_ as lines
    int parsedCount_ = 0;
    std::unique_ptr<jet::sql::ResultSet> result_;
    std::vector<TField> fields_;
    jet::sql::Parameters bound_;
    std::vector<std::pair<std::string, QString>> fieldNames_; // the last result's columns, as stored and as Qt text
    std::size_t position_ = 0;
};

} // namespace ado
