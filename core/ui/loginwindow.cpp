#include "core/ui/loginwindow.h"

#include <QCoreApplication>

#include "core/ui/controls.h"

namespace ui {

namespace {

login::ProgramExit& programExit() {
    static login::ProgramExit exit;
    return exit;
}

}  // namespace

login::login(QWidget* parent) : Form(QStringLiteral("Login"), parent) {
    setObjectName(QStringLiteral("login"));
    Text1 = controls::textBox(QStringLiteral("Text1"));
    Label1 = addRow(QStringLiteral("User Id"), Text1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text2 = controls::textBox(QStringLiteral("Text2"));
    Text2->setEchoMode(QLineEdit::Password);
    Label2 = addRow(QStringLiteral("Password"), Text2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Option1 = controls::radio(QStringLiteral("Option1"), QStringLiteral("Branch"), true);
    addRow({}, Option1);
    Option2 = controls::radio(QStringLiteral("Option2"), QStringLiteral("Sub Branch"));
    addBeside({}, Option2);
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("&Login"));
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("&Exit"));
    setEscapeButton(Command1);
    connect(Command2, &QPushButton::clicked, this, &login::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &login::Command1_Click);

    selectAllOnFocus({Text1, Text2});
    upperCase({Text1, Text2});
    enterMovesOn({Text1, Text2});
}

void login::Command2_Click() {
    // No user is checked: the desk has no users of its own.
}

void login::Command1_Click() {
    if (programExit())
        programExit()();
    else
        QCoreApplication::exit(0);
}

void login::setProgramExit(ProgramExit exit) {
    programExit() = std::move(exit);
}

}  // namespace ui
