// The risk desk: opens the database named by the settings file and shows the main window.
#include <QApplication>
#include <QMainWindow>
#include <memory>

#include "core/appsettings.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "core/ui/messageboxsink.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brenit"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brenit"));

    MessageBoxSink messages;
    msg::Sink::install(&messages);

    AppSettings settings;
    std::unique_ptr<db::Database> connection;
    try {
        connection = db::Database::open(settings.connection(), QStringLiteral("Con3"));
        schema::ensureFoundationTables(*connection);
    } catch (const db::DbError& e) {
        functions::ShowError(e);
        return 1;
    }
    db::Database::setShared(connection.get());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brenit"));
    window.resize(1280, 800);
    window.show();
    const int result = QApplication::exec();

    db::Database::setShared(nullptr);
    msg::Sink::install(nullptr);
    return result;
}
