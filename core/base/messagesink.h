#pragma once

#include <QString>

// Every message box of the program goes through one sink: the windows show it as a
// QMessageBox, tests record it and answer from a script.
namespace msg {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    QString text;
    QString title;  // empty: the application's name
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual Answer show(const Message& message) = 0;

    // The installed sink. Without one, messages go to the log and the first button answers.
    static Sink& current();
    // Installs a sink (nullptr: none). The caller keeps it alive.
    static void install(Sink* sink);
};

Answer show(const QString& text, const QString& title = {}, Icon icon = Icon::None,
            Buttons buttons = Buttons::Ok);
// The usual forms: information with OK, and a Yes/No question.
void inform(const QString& text, const QString& title);
bool confirm(const QString& text, const QString& title);

}  // namespace msg
