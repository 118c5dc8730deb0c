#include "tools/CatalogueTool.h"
#include "tools/ShowLookup.h"

#include <QCoreApplication>

#include <iostream>
#include <unistd.h>

int main(int argc, char **argv) {
    // The application object gives the settings lookup the program's own folder.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (tooling::ShowLookup::handles(arguments.value(1)))
        return tooling::ShowLookup::run(arguments, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
    return tooling::CatalogueTool::run(arguments, std::cout, std::cerr);
}
