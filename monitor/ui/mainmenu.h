#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace monitor {
class MainWindow;
}  // namespace monitor

// The main window's menu bar as data, in its order: the window builds its menus from these rows
// and its test reads the same rows. A command that opens a window carries that window's factory
// (opens<W>()), so a new window is one row here and its include.
namespace monitor::mainmenu {

// What a command does on the main window.
using Action = std::function<void(MainWindow&)>;

struct Command {
    QString caption;
    // The action's objectName, after its handler: "m_parameters" runs m_parameters_Click.
    QString name;
    // Empty: the command's window is not built yet; the command stays unavailable.
    Action run;
};

struct Menu {
    QString caption;  // empty: the commands stand on the bar itself
    QString name;     // the menu's objectName
    QList<Command> commands;
};

const QList<Menu>& menus();

}  // namespace monitor::mainmenu
