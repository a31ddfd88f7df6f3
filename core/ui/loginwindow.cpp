/*
 * Builds the login form and ties its buttons to logIn and exitProgram. What ends the program is
 * kept in one function shared by all login windows, so replacing it also affects a window that is
 * already open.
 */
#include "core/ui/loginwindow.h"

#include <QCoreApplication>

#include "core/ui/controls.h"

namespace ui {

namespace {

// Handing out a reference lets setProgramExit write and exitProgram read the same function. It is
// created on first use and stays empty until one is set.
LoginWindow::ProgramExit& programExit() {
    static LoginWindow::ProgramExit exit;
    return exit;
}

}  // namespace

LoginWindow::LoginWindow(QWidget* parent) : Form(QStringLiteral("Login"), parent) {
    setObjectName(QStringLiteral("login"));
    userIdBox = controls::textBox(QStringLiteral("Text1"));
    userIdLabel = addRow(QStringLiteral("User Id"), userIdBox);
    userIdLabel->setObjectName(QStringLiteral("Label1"));
    passwordBox = controls::textBox(QStringLiteral("Text2"));
    passwordBox->setEchoMode(QLineEdit::Password);
    passwordLabel = addRow(QStringLiteral("Password"), passwordBox);
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    branchOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Branch"), true);
    addRow({}, branchOption);
    subBranchOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Sub Branch"));
    addBeside({}, subBranchOption);
    loginButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Login"));
    exitButton = addButton(QStringLiteral("Command1"), QStringLiteral("&Exit"));
    setEscapeButton(exitButton);
    connect(loginButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(exitButton, &QPushButton::clicked, this, &LoginWindow::exitProgram);

    // The box lists are passed by pointer, so these calls must follow the creation of both boxes.
    selectAllOnFocus({userIdBox, passwordBox});
    upperCase({userIdBox, passwordBox});
    enterMovesOn({userIdBox, passwordBox});
}

void LoginWindow::logIn() {
    // No user is checked: the desk has no users of its own.
}

void LoginWindow::exitProgram() {
    // Calling an empty std::function would throw, so an unset one falls back to leaving the
    // application's event loop with code 0.
    if (programExit())
        programExit()();
    else
        QCoreApplication::exit(0);
}

// Setting an empty function brings the default exit back.
void LoginWindow::setProgramExit(ProgramExit exit) {
    programExit() = std::move(exit);
}

}  // namespace ui
