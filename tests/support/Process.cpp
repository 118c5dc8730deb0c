#include "Process.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::string &workingDir, const std::map<std::string, std::string> &env,
                         int timeoutMs) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto &[k, v] : env) {
        if (v.empty())
            e.remove(QString::fromStdString(k));
        else
            e.insert(QString::fromStdString(k), QString::fromStdString(v));
    }
    p.setProcessEnvironment(e);
    if (!workingDir.empty())
        p.setWorkingDirectory(QString::fromStdString(workingDir));
    QStringList qargs;
    for (const auto &a : args)
        qargs << QString::fromStdString(a);
    p.start(QString::fromStdString(program), qargs);
    ProcessResult r;
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot start " + program);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        throw std::runtime_error(program + " did not finish in time");
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    if (p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    else
        r.signal = 1;
    return r;
}

// The build tells us where it put things; the environment may point elsewhere.
static std::string fromEnv(const char *name, const char *builtIn) {
    const char *v = std::getenv(name);
    return v && *v ? v : builtIn;
}

std::string binDir() { return fromEnv("ORVALIN_BIN_DIR", ORVALIN_BIN_DIR); }
std::string sourceDir() { return fromEnv("ORVALIN_SOURCE_DIR", ORVALIN_SOURCE_DIR); }

} // namespace testsupport
