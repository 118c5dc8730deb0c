#include "catalogue/CatalogueSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebPageView.h"
#include "reader/MainFrm.h"

int main(int argc, char *argv[]) {
    ui::Application application(argc, argv);

    TMainForm::Services services;
    services.pageView = [](QWidget *parent) -> ui::PageView * { return new ui::WebPageView(parent); };
    services.databasePassword = [] { return CatalogueSettings::databasePassword().value_or(QString()); };

    const std::unique_ptr<TMainForm> MainForm = startMainForm(application, std::move(services));
    if (!MainForm)
        return 1;
    return application.exec();
}
