// The risk desk: the main window on the database named by the settings file.
#include <QApplication>

#include "core/appsettings.h"
#include "core/base/freedmemory.h"
#include "core/dates.h"
#include "core/ui/messageboxsink.h"
#include "monitor/ui/mainwindow.h"

int main(int argc, char** argv) {
    core::keepFreedMemory();
    dates::settleLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brenit"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brenit"));

    // Declared outside the window's block so the installed pointer stays valid while the window is
    // built, run and destroyed.
    ui::MessageBoxSink messages;
    msg::Sink::install(&messages);

    // Stays 1 as the exit code when startUp returns false: the window is never shown and no event
    // loop runs.
    int result = 1;
    {
        monitor::MainWindow window;
        if (window.startUp(core::AppSettings().connection())) {
            window.show();
            result = QApplication::exec();
        }
    }
    msg::Sink::install(nullptr);
    return result;
}
