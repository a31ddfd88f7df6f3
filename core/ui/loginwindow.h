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
class login : public Form {
    Q_OBJECT
public:
    explicit login(QWidget* parent = nullptr);

    void Command2_Click();  // &Login
    void Command1_Click();  // &Exit

    // What Exit runs to end the program (the application's exit unless replaced; tests).
    using ProgramExit = std::function<void()>;
    static void setProgramExit(ProgramExit exit);

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;  // User Id
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;       // Password
    QRadioButton* Option1 = nullptr;  // Branch
    QRadioButton* Option2 = nullptr;  // Sub Branch
    QPushButton* Command2 = nullptr;  // &Login
    QPushButton* Command1 = nullptr;  // &Exit
};

}  // namespace ui
