#include "StatementParser.h"

#include "SqlError.h"

#include <vector>

namespace jet::sql {

namespace {

enum class Tok { Word, Bracketed, Star, Equals, Text, BadText, Number, Param, Minus, Semicolon, Other, End };

struct Token {
    Tok kind = Tok::End;
    qsizetype start = 0;
    qsizetype end = 0;
    QString text; // word, name, text literal content or the character
};

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

std::vector<Token> tokenize(const QString &s) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (true) {
        while (i < n && s[i].isSpace())
            ++i;
        Token t;
        t.start = i;
        if (i >= n) {
            t.kind = Tok::End;
            t.end = n;
            tokens.push_back(t);
            return tokens;
        }
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote stands for one quote inside the text.
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        t.text += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                t.text += s[j++];
            }
            t.kind = closed ? Tok::Text : Tok::BadText;
            i = j;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                t.kind = Tok::Other;
                t.text = c;
                ++i;
            } else {
                t.kind = Tok::Bracketed;
                t.text = s.mid(i + 1, close - i - 1);
                i = close + 1;
            }
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    while (k < n && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            t.kind = Tok::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isNameChar(c)) {
            qsizetype j = i;
            while (j < n && isNameChar(s[j]))
                ++j;
            t.kind = Tok::Word;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':')) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(s[j]))
                ++j;
            t.kind = j > i + 1 ? Tok::Param : Tok::Other;
            t.text = j > i + 1 ? s.mid(i + 1, j - i - 1) : QString(c);
            i = j > i + 1 ? j : i + 1;
        } else {
            t.kind = c == QLatin1Char('*')   ? Tok::Star
                     : c == QLatin1Char('=') ? Tok::Equals
                     : c == QLatin1Char('-') ? Tok::Minus
                     : c == QLatin1Char(';') ? Tok::Semicolon
                                             : Tok::Other;
            t.text = c;
            ++i;
        }
        t.end = i;
        tokens.push_back(t);
    }
}

bool isKeyword(const Token &t, const char *word) {
    return t.kind == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isReserved(const Token &t) {
    static const char *const words[] = {"select", "from", "where", "and", "or", "not", "order", "by", "asc",
                                        "desc", "like", "in", "between", "is", "null", "group", "having"};
    for (const char *w : words)
        if (isKeyword(t, w))
            return true;
    return false;
}

bool isName(const Token &t) { return t.kind == Tok::Bracketed || (t.kind == Tok::Word && !isReserved(t)); }

[[noreturn]] void fail(const std::string &description) { throw SqlError(SqlError::Kind::Syntax, description); }

class Parser {
public:
    explicit Parser(const QString &text) : text_(text), tokens_(tokenize(text)) {}

    Statement parse() {
        Statement st;
        if (!isKeyword(peek(), "select"))
            fail("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
        next();
        if (peek().kind != Tok::Star)
            fail("Syntax error in field list: only all columns ('select *') can be selected.");
        next();
        if (!isKeyword(peek(), "from"))
            fail("The SELECT statement includes a reserved word or an argument name that is misspelled or missing, "
                 "or the punctuation is incorrect.");
        next();
        if (!isName(peek()))
            fail("Syntax error in FROM clause.");
        st.table = next().text.toStdString();
        if (isKeyword(peek(), "where"))
            parseWhere(st);
        if (isKeyword(peek(), "order"))
            parseOrderBy(st);
        if (peek().kind == Tok::Semicolon)
            next();
        if (peek().kind != Tok::End) {
            if (st.where.empty() && !st.orderBy)
                fail("Syntax error in FROM clause.");
            fail("Characters found after end of SQL statement.");
        }
        return st;
    }

private:
    const Token &peek() const { return tokens_[pos_]; }
    const Token &next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

    // The where clause's text as Jet quotes it: up to "order by" or the end.
    QString whereText(std::size_t from) const {
        std::size_t last = from;
        for (std::size_t k = from; k < tokens_.size(); ++k) {
            if (tokens_[k].kind == Tok::End || (isKeyword(tokens_[k], "order") && k + 1 < tokens_.size() &&
                                                isKeyword(tokens_[k + 1], "by")))
                break;
            last = k;
        }
        if (tokens_[last].kind == Tok::Semicolon && last > from)
            --last;
        if (tokens_[from].kind == Tok::End)
            return {};
        QString expr = text_.mid(tokens_[from].start, tokens_[last].end - tokens_[from].start);
        // An open quote runs to the end, over the statement's trailing line end.
        while (!expr.isEmpty() && expr.back().isSpace())
            expr.chop(1);
        return expr;
    }

    void parseWhere(Statement &st) {
        next();
        const std::size_t from = pos_;
        const auto missingOperator = [&]() {
            for (std::size_t k = from; k < tokens_.size(); ++k)
                if (tokens_[k].kind == Tok::BadText)
                    fail("Syntax error in string in query expression '" + whereText(from).toStdString() + "'.");
            fail("Syntax error (missing operator) in query expression '" + whereText(from).toStdString() + "'.");
        };
        while (true) {
            if (!isName(peek()))
                missingOperator();
            Condition cond;
            cond.column = next().text.toStdString();
            if (peek().kind != Tok::Equals) {
                if (peek().kind == Tok::Other || isReserved(peek()))
                    fail("Unsupported operator '" + peek().text.toStdString() + "' in query expression '" +
                         whereText(from).toStdString() + "': only column = value conditions joined by 'and'.");
                missingOperator();
            }
            next();
            bool negative = false;
            if (peek().kind == Tok::Minus) {
                negative = true;
                next();
                if (peek().kind != Tok::Number)
                    missingOperator();
            }
            const Token &v = next();
            switch (v.kind) {
            case Tok::Text: cond.value = TextLiteral{v.text.toStdString()}; break;
            case Tok::Param: cond.value = Parameter{v.text.toStdString()}; break;
            case Tok::Number: {
                bool ok = false;
                const double d = v.text.toDouble(&ok);
                if (!ok)
                    missingOperator();
                cond.value = NumberLiteral{negative ? -d : d};
                break;
            }
            default: missingOperator();
            }
            st.where.push_back(std::move(cond));
            if (isKeyword(peek(), "and")) {
                next();
                continue;
            }
            if (peek().kind == Tok::End || peek().kind == Tok::Semicolon || isKeyword(peek(), "order"))
                return;
            if (isKeyword(peek(), "or"))
                fail("Unsupported operator 'or' in query expression '" + whereText(from).toStdString() +
                     "': only column = value conditions joined by 'and'.");
            missingOperator();
        }
    }

    void parseOrderBy(Statement &st) {
        next();
        if (!isKeyword(peek(), "by"))
            fail("Syntax error in ORDER BY clause.");
        next();
        if (!isName(peek()))
            fail("Syntax error in ORDER BY clause.");
        OrderBy order;
        order.column = next().text.toStdString();
        if (isKeyword(peek(), "asc")) {
            next();
        } else if (isKeyword(peek(), "desc")) {
            next();
            order.descending = true;
        }
        if (peek().kind != Tok::End && peek().kind != Tok::Semicolon)
            fail("Syntax error in ORDER BY clause.");
        st.orderBy = order;
    }

    const QString &text_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

} // namespace

Statement StatementParser::parse(const QString &text) { return Parser(text).parse(); }

} // namespace jet::sql
