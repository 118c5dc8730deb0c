#include "CatalogueStore.h"

#include "CatalogueLocation.h"

#include "platform/ado/TStrings.h"

#include <vector>

namespace {

// Connection string values with ";" or quotes, or blanks at either end, go in double quotes.
QString entryValue(const QString &value) {
    const bool plain = !value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')) &&
                       !value.startsWith(QLatin1Char('\'')) && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString CatalogueStore::connectionString(const QString &databasePassword, const QString &dataSource) {
    return QStringList{
        QStringLiteral("Provider=") + QLatin1String(ado::TADOConnection::kJetProvider),
        QStringLiteral("Password=\"\""),
        QStringLiteral("Data Source=") + entryValue(dataSource),
        QStringLiteral("Persist Security Info=True"),
        QStringLiteral("Jet OLEDB:Database Password=") + entryValue(databasePassword),
    }.join(QLatin1Char(';'));
}

CatalogueStore::CatalogueStore(const QString &databasePassword, const QString &dataSource)
    : ADOConnection1(std::make_unique<ado::TADOConnection>(QStringLiteral("ADOConnection1"))),
      ADOQuery1(std::make_unique<ado::TADOQuery>(QStringLiteral("ADOQuery1"))),
      ADOQuery2(std::make_unique<ado::TADOQuery>(QStringLiteral("ADOQuery2"))),
      ADOQuery3(std::make_unique<ado::TADOQuery>(QStringLiteral("ADOQuery3"))),
      ADOQuery4(std::make_unique<ado::TADOQuery>(QStringLiteral("ADOQuery4"))), dataSource_(dataSource),
      password_(databasePassword) {
    ADOConnection1->setConnectionString(connectionString(databasePassword, dataSource));
    ADOConnection1->setLoginPrompt(false);
    ADOConnection1->setProvider(QLatin1String(ado::TADOConnection::kJetProvider));
    ADOQuery1->setConnection(ADOConnection1.get());
    ADOQuery2->setConnection(ADOConnection1.get());
    ADOQuery3->setConnection(ADOConnection1.get());
}

void CatalogueStore::setDatabasePassword(const QString &databasePassword) {
    password_ = databasePassword;
    ADOConnection1->setConnectionString(connectionString(databasePassword, dataSource_));
    ADOConnection1->setProvider(QLatin1String(ado::TADOConnection::kJetProvider));
}

// `build` reads the values to bind (from other queries' current rows, or the
// caller's text); a failure there leaves the query closed with an empty SQL.
template <typename Build>
void CatalogueStore::runQueryCycle(ado::TADOQuery &query, const QString &text, Build build) {
    query.Close();
    query.setConnection(ADOConnection1.get());
    query.SQL().Clear();
    std::vector<Binding> bindings = build();
    query.SQL().Add(text);
    for (Binding &b : bindings)
        query.Parameters().ParamByName(QLatin1String(b.name)).setValue(ado::Variant::string(std::move(b.value)));
    locate();
    query.Open();
}

void CatalogueStore::locate() {
    if (dataSource_ != kDataSource || ADOConnection1->Connected())
        return;
    ADOConnection1->setConnectionString(connectionString(password_, CatalogueLocation::dataSource()));
    ADOConnection1->setProvider(QLatin1String(ado::TADOConnection::kJetProvider));
}

void CatalogueStore::readAhead() {
    try {
        locate();
    } catch (const std::exception &) {
        return; // no catalogue found: the loading says so
    }
    // Any values build the indexes the listings use; the rows found are not used.
    // The texts are spelled as the components send them, line end and all, so
    // that the engine knows them again.
    const jet::Value any = jet::Value::text(std::string());
    const auto asSent = [](const QString &line) {
        ado::TStrings sql;
        sql.Add(line);
        return sql.Text();
    };
    ADOConnection1->readAhead({{asSent(kRootListing), {}},
                               {asSent(kParentListing), {{"rootname", any}}},
                               {asSent(kSonListing), {{"rootname", any}, {"parentname", any}}}});
}

void CatalogueStore::openRootListing() {
    runQueryCycle(*ADOQuery1, kRootListing, [] { return std::vector<Binding>{}; });
}

void CatalogueStore::openParentListing() {
    runQueryCycle(*ADOQuery2, kParentListing, [this] {
        std::vector<Binding> b(1, {"rootname", {}});
        ADOQuery1->FieldByName(QStringLiteral("rootname"))->narrowInto(b[0].value);
        return b;
    });
}

void CatalogueStore::openSonListing() {
    runQueryCycle(*ADOQuery3, kSonListing, [this] {
        std::vector<Binding> b{{"rootname", {}}, {"parentname", {}}};
        ADOQuery1->FieldByName(QStringLiteral("rootname"))->narrowInto(b[0].value);
        ADOQuery2->FieldByName(QStringLiteral("parentname"))->narrowInto(b[1].value);
        return b;
    });
}

std::u16string CatalogueStore::lookupAddress(const std::string &sonName) {
    runQueryCycle(*ADOQuery4, kAddressLookup, [&] { return std::vector<Binding>{{"sonname", sonName}}; });
    return ADOQuery4->FieldByName(QStringLiteral("sonurl"))->Value().toWide();
}
