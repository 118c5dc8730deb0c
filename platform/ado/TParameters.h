#pragma once

#include "Variant.h"

#include <QString>

#include <deque>
#include <string>

namespace ado {

class TParameter {
public:
    explicit TParameter(QString name) : name_(std::move(name)), narrowName_(name_.toStdString()) {}
    const QString &Name() const { return name_; }
    // The name as the engine takes it (UTF-8), made once: a listing binds it thousands of times.
    const std::string &narrowName() const { return narrowName_; }
    const Variant &Value() const { return value_; }
    void setValue(const Variant &value) { value_ = value; }

private:
    QString name_;
    std::string narrowName_;
    Variant value_;
};

// A query's named parameters, made from the ":name" marks of its statement text.
class TParameters {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParameter &operator[](int i) { return items_[static_cast<std::size_t>(i)]; }
    const TParameter &operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
    // Letter case ignored. Returns nullptr when there is none of that name.
    TParameter *FindParam(const QString &name);
    TParameter *FindParam(QLatin1String name);
    // Throws EDatabaseError "Parameter '%s' not found".
    TParameter &ParamByName(const QString &name);
    TParameter &ParamByName(QLatin1String name);

    // Rebuilds the list from `sql`, keeping the values of names that stay.
    void ParseSQL(const QString &sql);
    void Clear() { items_.clear(); }

private:
    std::deque<TParameter> items_; // stable addresses for ParamByName's callers
};

} // namespace ado
