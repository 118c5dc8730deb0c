#pragma once

#include <QStringList>

#include <iosfwd>

namespace tooling {

// The command line of orvalin-catalogue: picks the command, reads its options and
// the password setting, and turns failures into messages and exit codes
// (0 done, 1 failed, 2 wrong usage).
class CatalogueTool {
public:
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsage = 2;

    // `arguments` as main receives them, the program first.
    static int run(const QStringList &arguments, std::ostream &out, std::ostream &err);
};

} // namespace tooling
