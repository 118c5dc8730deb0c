#include "TParameters.h"

#include "EDatabaseError.h"

namespace ado {

namespace {

template <typename Name>
TParameter *findIn(std::deque<TParameter> &items, const Name &name) {
    for (auto &p : items)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

[[noreturn]] void notFound(const QString &name) {
    throw EDatabaseError("Parameter '" + name.toStdString() + "' not found");
}

} // namespace

TParameter *TParameters::FindParam(const QString &name) { return findIn(items_, name); }

TParameter *TParameters::FindParam(QLatin1String name) { return findIn(items_, name); }

TParameter &TParameters::ParamByName(const QString &name) {
    if (TParameter *p = FindParam(name))
        return *p;
    notFound(name);
}

TParameter &TParameters::ParamByName(QLatin1String name) {
    if (TParameter *p = FindParam(name))
        return *p;
    notFound(QString(name));
}

void TParameters::ParseSQL(const QString &sql) {
    std::deque<TParameter> found;
    const qsizetype n = sql.size();
    QChar quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char(':'))
            continue;
        // "::" is an escaped colon, not a parameter.
        if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
            ++j;
        if (j == i + 1)
            continue;
        const QString name = sql.mid(i + 1, j - i - 1);
        bool seen = false;
        for (const auto &p : found)
            seen = seen || p.Name().compare(name, Qt::CaseInsensitive) == 0;
        if (!seen) {
            TParameter p(name);
            if (const TParameter *old = FindParam(name))
                p.setValue(old->Value());
            found.push_back(p);
        }
        i = j - 1;
    }
    items_ = std::move(found);
}

} // namespace ado
