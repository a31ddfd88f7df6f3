#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "core/ui/form.h"

namespace ui {

// "Login": a user id, a masked password and the user's level. Nothing opens it, and Login grants
// nothing: the desk has no users of its own. Exit ends the program.
class LoginWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::login";

    explicit LoginWindow(QWidget* parent = nullptr);

    void logIn();        // &Login
    void exitProgram();  // &Exit

    // What Exit runs to end the program (the application's exit unless replaced; tests).
    using ProgramExit = std::function<void()>;
    static void setProgramExit(ProgramExit exit);

    QLabel* userIdLabel = nullptr;
    QLineEdit* userIdBox = nullptr;  // User Id
    QLabel* passwordLabel = nullptr;
    QLineEdit* passwordBox = nullptr;         // Password
    QRadioButton* branchOption = nullptr;     // Branch
    QRadioButton* subBranchOption = nullptr;  // Sub Branch
    QPushButton* loginButton = nullptr;       // &Login
    QPushButton* exitButton = nullptr;        // &Exit
};

}  // namespace ui
