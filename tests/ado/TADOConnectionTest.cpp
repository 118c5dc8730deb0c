#include "platform/ado/TADOConnection.h"

#include <gtest/gtest.h>

using ado::TADOConnection;

// setProvider rewrites the Provider entry as Provider() reads it: a ";" or a
// "Provider=" inside a quoted value (a password may hold both) belongs to that value.
TEST(TADOConnection, SetProviderHonoursQuotedValues) {
    struct Case {
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {R"(Data Source=a.mdb;Jet OLEDB:Database Password="p;Provider=q")",
         R"(Provider=New;Data Source=a.mdb;Jet OLEDB:Database Password="p;Provider=q")"},
        {R"(Jet OLEDB:Database Password='x;Provider=y';Provider=Old;Data Source=a.mdb)",
         R"(Jet OLEDB:Database Password='x;Provider=y';Provider=New;Data Source=a.mdb)"},
        {R"(Provider="Old;er";Data Source=a.mdb)", R"(Provider=New;Data Source=a.mdb)"},
        {"Provider=Old;Data Source=a.mdb", "Provider=New;Data Source=a.mdb"},
        {"", "Provider=New"},
    };
    for (const Case &c : cases) {
        TADOConnection connection;
        connection.setConnectionString(QString::fromUtf8(c.before));
        const QString password = TADOConnection::entry(connection.ConnectionString(), "Jet OLEDB:Database Password");
        connection.setProvider(QStringLiteral("New"));
        EXPECT_EQ(connection.ConnectionString().toStdString(), c.after) << c.before;
        EXPECT_EQ(connection.Provider(), QStringLiteral("New")) << c.before;
        EXPECT_EQ(TADOConnection::entry(connection.ConnectionString(), "Jet OLEDB:Database Password"), password)
            << c.before;
    }
}
