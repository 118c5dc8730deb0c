#pragma once

#include <QString>
#include <QStringList>

namespace ado {

// A list of text lines, as a query's SQL property holds its statement.
class TStrings {
public:
    void Clear();
    void Add(const QString &line);
    int Count() const { return static_cast<int>(lines_.size()); }
    const QString &operator[](int i) const { return lines_[i]; }
    const QStringList &lines() const { return lines_; }
    // The lines, each ended with CR LF: the statement text handed to the engine.
    QString Text() const;
    // Bumped on every change, so that owners can tell when to look again.
    quint64 revision() const { return revision_; }

private:
    QStringList lines_;
    quint64 revision_ = 0;
};

} // namespace ado
