#include "platform/ado/FileName.h"
#include "tools/CatalogueCheck.h"
#include "tools/CatalogueTool.h"
#include "tools/ShowLookup.h"

#include <QCoreApplication>

#include <iostream>
#include <unistd.h>

int main(int argc, char **argv) {
    // The application object gives the settings lookup the program's own folder.
    QCoreApplication app(argc, argv);
    // Not QCoreApplication::arguments(): it turns bytes that are not UTF-8 into U+FFFD.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << ado::FileName::decode(argv[i]);
    if (tooling::CatalogueCheck::handles(arguments.value(1)))
        return tooling::CatalogueCheck::run(arguments, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
    if (tooling::ShowLookup::handles(arguments.value(1)))
        return tooling::ShowLookup::run(arguments, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
    return tooling::CatalogueTool::run(arguments, std::cout, std::cerr);
}
