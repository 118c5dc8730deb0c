#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;   // -1 when the program did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Runs `program` (a path) with `args`, waits for it and gathers its output. `env`
// entries are set on top of this process's environment; an empty value removes the
// variable. Arguments, folder and environment are passed as bytes, unchanged.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::string &workingDir = {}, const std::map<std::string, std::string> &env = {},
                         int timeoutMs = 120000);

// As runProcess, with standard output (and input) a terminal in raw mode: `out`
// is what the program wrote to the terminal.
ProcessResult runInTerminal(const std::string &program, const std::vector<std::string> &args,
                            const std::string &workingDir = {}, const std::map<std::string, std::string> &env = {},
                            int timeoutMs = 120000);

// The folder of the built programs (orvalin-catalogue); $ORVALIN_BIN_DIR overrides it.
std::string binDir();
// The source tree's root.
std::string sourceDir();

} // namespace testsupport
