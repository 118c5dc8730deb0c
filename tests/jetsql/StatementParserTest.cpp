#include "platform/jet/sql/SqlError.h"
#include "platform/jet/sql/StatementParser.h"

#include <gtest/gtest.h>

using namespace jet::sql;

namespace {

std::string describe(const Statement &s) {
    std::string out = "from " + s.table;
    for (const auto &c : s.where) {
        out += " [" + c.column + "=";
        if (const auto *t = std::get_if<TextLiteral>(&c.value))
            out += "'" + t->utf8 + "'";
        else if (const auto *n = std::get_if<NumberLiteral>(&c.value))
            out += "#" + std::to_string(n->value);
        else
            out += ":" + std::get<Parameter>(c.value).name;
        out += "]";
    }
    if (s.orderBy)
        out += " by " + s.orderBy->column + (s.orderBy->descending ? " desc" : " asc");
    return out;
}

struct Accepted {
    const char *text;
    const char *parsed;
};

TEST(StatementParser, AcceptsTheStatementsTheProgramSpeaks) {
    const Accepted cases[] = {
        {"select * from rootdata order by rootsort asc", "from rootdata by rootsort asc"},
        {"select * from rootdata order by rootsort asc\r\n", "from rootdata by rootsort asc"},
        {"SELECT * FROM RootData ORDER BY RootSort DESC  \r\n", "from RootData by RootSort desc"},
        {"select * from rootdata order by rootsort", "from rootdata by rootsort asc"},
        {"select * from parentdata where rootname='国内报纸'", "from parentdata [rootname='国内报纸']"},
        {"select * from parentdata where rootname='O''Brien'", "from parentdata [rootname='O'Brien']"},
        {"select * from parentdata where rootname=''", "from parentdata [rootname='']"},
        {"select * from sondata where rootname=:rootname and parentname=:parentname\r\n",
         "from sondata [rootname=:rootname] [parentname=:parentname]"},
        {"select * from sondata where sonname = 'a' AND sonurl=\"b\" order by sonname",
         "from sondata [sonname='a'] [sonurl='b'] by sonname asc"},
        {"select * from t where n=-2.5 and m=10", "from t [n=#-2.500000] [m=#10.000000]"},
        {"select * from [odd table] where [a b]='x';", "from odd table [a b='x']"},
        {"select*from t", "from t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(StatementParser::parse(QString::fromUtf8(c.text))), c.parsed);
    }
}

struct Refused {
    const char *text;
    const char *description;
};

TEST(StatementParser, RefusesAnythingElseSayingWhatIsWrong) {
    const Refused cases[] = {
        {"", "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
        {"delete from rootdata", "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
        {"select rootname from rootdata", "Syntax error in field list: only all columns ('select *') can be selected."},
        {"select * rootdata",
         "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the "
         "punctuation is incorrect."},
        {"select * from", "Syntax error in FROM clause."},
        {"select * from a b", "Syntax error in FROM clause."},
        // A pasted name with one quote: the malformed text is quoted back.
        {"select * from parentdata where rootname='O'Brien'",
         "Syntax error in string in query expression 'rootname='O'Brien''."},
        {"select * from parentdata where rootname='a'b''",
         "Syntax error (missing operator) in query expression 'rootname='a'b'''."},
        {"select * from parentdata where rootname='abc",
         "Syntax error in string in query expression 'rootname='abc'."},
        {"select * from t where a='x' or b='y'",
         "Unsupported operator 'or' in query expression 'a='x' or b='y'': only column = value conditions joined by "
         "'and'."},
        {"select * from t where a<'x'",
         "Unsupported operator '<' in query expression 'a<'x'': only column = value conditions joined by 'and'."},
        {"select * from t where a=", "Syntax error (missing operator) in query expression 'a='."},
        {"select * from t where", "Syntax error (missing operator) in query expression ''."},
        {"select * from t where a='x' order by b", nullptr},
        {"select * from t order b", "Syntax error in ORDER BY clause."},
        {"select * from t order by b asc c", "Syntax error in ORDER BY clause."},
        {"select * from t where a=1; x", "Characters found after end of SQL statement."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.description) {
            EXPECT_NO_THROW(StatementParser::parse(QString::fromUtf8(c.text)));
            continue;
        }
        try {
            StatementParser::parse(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const SqlError &e) {
            EXPECT_EQ(e.kind(), SqlError::Kind::Syntax);
            EXPECT_STREQ(e.what(), c.description);
        }
    }
}

} // namespace
