#include "TADOQuery.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"

#include <algorithm>

namespace ado {

TADOQuery::TADOQuery(QString name) : name_(std::move(name)) {}
TADOQuery::~TADOQuery() = default;

void TADOQuery::setConnection(TADOConnection *connection) {
    if (connection == connection_)
        return;
    Close();
    connection_ = connection;
}

void TADOQuery::syncParameters() {
    if (!paramCheck_ || parsedRevision_ == sql_.revision())
        return;
    // The same lines again (cleared and added anew) keep the parameters and their
    // values, unless someone cleared them meanwhile; other lines are parsed, and
    // parameters of the same names keep their values.
    if (sql_.lines() != parsedLines_ || parameters_.Count() != parsedCount_) {
        parsedText_ = sql_.Text();
        parameters_.ParseSQL(parsedText_);
        parsedLines_ = sql_.lines();
        parsedCount_ = parameters_.Count();
    }
    parsedRevision_ = sql_.revision();
}

TParameters &TADOQuery::Parameters() {
    syncParameters();
    return parameters_;
}

void TADOQuery::Open() {
    if (Active())
        return;
    if (!connection_)
        throw EDatabaseError(name_.toStdString(), "Missing Connection or ConnectionString");
    syncParameters();
    jet::sql::Parameters &bound = bound_; // its room used again: a listing opens thousands of times
    bound.clear();
    if (paramCheck_)
        for (int i = 0; i < parameters_.Count(); ++i)
            if (!parameters_[i].Value().isEmpty())
                bound.emplace_back(parameters_[i].narrowName(), parameters_[i].Value().toJet());
    // The text as the parameters were read from it, when that is the text now.
    const bool parsed = paramCheck_ && parsedRevision_ == sql_.revision();
    auto result =
        std::make_unique<jet::sql::ResultSet>(connection_->execute(parsed ? parsedText_ : sql_.Text(), bound));
    const auto &columns = result->def().columns;
    // A query opened again and again on one table keeps its fields.
    if (fieldNames_.size() != columns.size() ||
        !std::equal(columns.begin(), columns.end(), fieldNames_.begin(),
                    [](const auto &column, const auto &name) { return column.name == name.first; })) {
        fieldNames_.clear();
        for (const auto &column : columns)
            fieldNames_.emplace_back(column.name, QString::fromStdString(column.name));
        fields_.clear();
        fields_.reserve(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c)
            fields_.emplace_back(fieldNames_[c].second, result.get(), static_cast<int>(c), &position_);
    } else {
        for (TField &f : fields_)
            f.rebind(result.get());
    }
    position_ = 0;
    result_ = std::move(result);
}

void TADOQuery::Close() {
    for (TField &f : fields_)
        f.rebind(nullptr); // kept for the next open; a closed query finds none
    result_.reset();
    position_ = 0;
}

void TADOQuery::checkActive() const {
    if (!Active())
        throw EDatabaseError(name_.toStdString(), "Cannot perform this operation on a closed dataset");
}

bool TADOQuery::Eof() const { return !Active() || position_ >= result_->rowCount(); }

int TADOQuery::RecordCount() const {
    checkActive();
    return static_cast<int>(result_->rowCount());
}

TField *TADOQuery::FindField(const QString &name) {
    if (!Active())
        return nullptr;
    for (TField &f : fields_) // the name as the table spells it is the common case
        if (f.FieldName() == name)
            return &f;
    for (TField &f : fields_)
        if (f.FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

TField *TADOQuery::FieldByName(const QString &name) {
    if (TField *f = FindField(name))
        return f;
    throw EDatabaseError(name_.toStdString(), "Field '" + name.toStdString() + "' not found");
}

void TADOQuery::Next() {
    checkActive();
    if (position_ < result_->rowCount())
        ++position_;
}

} // namespace ado
