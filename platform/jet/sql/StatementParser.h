#pragma once

#include "Statement.h"

#include <QString>

namespace jet::sql {

// Parses the one statement form the program speaks. Keywords and names in any
// letter case; trailing blanks and line ends are fine. Throws SqlError(Syntax)
// with a description in Jet's words.
class StatementParser {
public:
    static Statement parse(const QString &text);
};

} // namespace jet::sql
