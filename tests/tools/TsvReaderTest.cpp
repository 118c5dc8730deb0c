#include "tools/ToolError.h"
#include "tools/TsvReader.h"
#include "tools/TsvWriter.h"

#include <gtest/gtest.h>

using jet::ColumnType;
using jet::Value;
using tooling::ToolError;
using tooling::TsvReader;
using tooling::TsvWriter;

namespace {

jet::Table read(const std::string &bytes) { return TsvReader::read(bytes, "t", "t.tsv"); }

} // namespace

TEST(TsvReader, readsHeaderTypesAndRowsInOrder) {
    const jet::Table table = read("id:long\tname\tnote:Memo\tok:boolean\twhen:datetime\n"
                                  "2\t东方早报\t\\N\ttrue\t2010-10-22\n"
                                  "1\t\t a\\tb \tfalse\t\\N\n");
    EXPECT_EQ(table.def.name, "t");
    ASSERT_EQ(table.def.columns.size(), 5u);
    EXPECT_EQ(table.def.columns[0], (jet::Column{"id", ColumnType::Long, 255}));
    EXPECT_EQ(table.def.columns[1], (jet::Column{"name", ColumnType::Text, 255}));
    EXPECT_EQ(table.def.columns[2], (jet::Column{"note", ColumnType::Memo, 255}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0], (jet::Row{Value::longInt(2), Value::text("东方早报"), Value::null(), Value::boolean(true),
                                       Value::dateTime({40473})}));
    EXPECT_EQ(table.rows[1], (jet::Row{Value::longInt(1), Value::text(""), Value::text(" a\tb "),
                                       Value::boolean(false), Value::null()}));
}

TEST(TsvReader, acceptsLineEndVariants) {
    const jet::Row expected{Value::text("x"), Value::longInt(1)};
    const std::string variants[] = {
        "a\tb:long\nx\t1\n",
        "a\tb:long\nx\t1",                // no final line end
        "a\tb:long\r\nx\t1\r\n",          // CRLF
        "\xEF\xBB\xBF" "a\tb:long\nx\t1\n", // byte order mark
    };
    for (const auto &bytes : variants) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const jet::Table table = read(bytes);
        EXPECT_EQ(table.def.columns[0].name, "a");
        ASSERT_EQ(table.rows.size(), 1u);
        EXPECT_EQ(table.rows[0], expected);
    }
    EXPECT_TRUE(read("a:long\n").rows.empty());
    // In a one-column table an empty line is a row holding an empty text.
    EXPECT_EQ(read("a\n\n\\N\n").rows, (std::vector<jet::Row>{{Value::text("")}, {Value::null()}}));
}

TEST(TsvReader, namesTheLineAndFieldOfEachFault) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "t.tsv:1:1: no header line"},
        {"\xEF\xBB\xBF", "t.tsv:1:1: no header line"},
        {"a\tb\nx\n", "t.tsv:2:2: row has 1 field, header has 2 fields"},
        {"a\tb\nx\ty\tz\n", "t.tsv:2:3: row has 3 fields, header has 2 fields"},
        {"a\tb\nx\ty\n\n", "t.tsv:3:2: row has 1 field, header has 2 fields"},
        {"a\tb:varchar\n", "t.tsv:1:2: unknown type 'varchar'"},
        {"a\tb:\n", "t.tsv:1:2: unknown type ''"},
        {"a\t\n", "t.tsv:1:2: empty column name"},
        {":long\n", "t.tsv:1:1: empty column name"},
        {"\\N\n", "t.tsv:1:1: a column name cannot be null"},
        {"a\\x\n", "t.tsv:1:1: unknown escape \\x"},
        {std::string(65, 'c') + "\n", "t.tsv:1:1: column name longer than 64 characters"},
        {"Name\tid:long\tNAME:memo\n", "t.tsv:1:3: duplicate column name 'NAME'"},
        {"Ärger\tärger\n", "t.tsv:1:2: duplicate column name 'ärger'"},
        {"a\tb\nx\t" + std::string(256, 'y') + "\n", "t.tsv:2:2: text longer than 255 characters"},
        {"a:byte\n1\n256\n", "t.tsv:3:1: number out of range for byte"},
        {"a\tb:integer\nx\t40000\n", "t.tsv:2:2: number out of range for integer"},
        {"a:long\n3000000000\n", "t.tsv:2:1: number out of range for long"},
        {"a:long\n12abc\n", "t.tsv:2:1: malformed number"},
        {"a:double\n1..2\n", "t.tsv:2:1: malformed number"},
        {"a:datetime\n2010-10-32\n", "t.tsv:2:1: malformed date"},
        {"a:boolean\nyes\n", "t.tsv:2:1: boolean must be true or false"},
        {"a\tb\nx\ty\\\n", "t.tsv:2:2: backslash at the end of a field"},
        {"a\nx\xff\n", "t.tsv:2:1: invalid UTF-8"},
        {"a\tb\xc3\n", "t.tsv:1:2: invalid UTF-8"},
        {"a\tb\nx\ry\tz\n", "t.tsv:2:1: carriage return inside a field (write \\r)"},
        {"a\tb\nx\ty\r\r\n", "t.tsv:2:2: carriage return inside a field (write \\r)"},
    };
    for (const auto &[bytes, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        try {
            read(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const ToolError &e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(TsvReader, readsBackWhatTheWriterWrites) {
    const jet::TableDef def{"mixed",
                            {{"id", ColumnType::Long, 255},
                             {"a:b", ColumnType::Text, 255},
                             {"tab\tname", ColumnType::Memo, 255},
                             {"d", ColumnType::Double, 255},
                             {"when", ColumnType::DateTime, 255},
                             {"flag", ColumnType::Boolean, 255},
                             {"small", ColumnType::Byte, 255},
                             {"mid", ColumnType::Integer, 255}}};
    const std::vector<jet::Row> rows{
        {Value::longInt(-1), Value::text("\\N"), Value::text("line\nbreak\r\n\ttab \"q\" 😀"), Value::dbl(0.1),
         Value::dateTime({-1.25}), Value::boolean(true), Value::byte(255), Value::integer(-32768)},
        {Value::null(), Value::null(), Value::text(""), Value::null(), Value::null(), Value::boolean(false),
         Value::null(), Value::null()},
    };
    TsvWriter writer(def);
    for (const auto &row : rows)
        writer.addRow(row);
    EXPECT_EQ(writer.text().substr(0, writer.text().find('\n')),
              "id:long\ta:b:text\ttab\\tname:memo\td:double\twhen:datetime\tflag:boolean\tsmall:byte\tmid:integer");

    const jet::Table back = TsvReader::read(writer.text(), "mixed", "mixed.tsv");
    EXPECT_EQ(back.def, def);
    EXPECT_EQ(back.rows, rows);
}
