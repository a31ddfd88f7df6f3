#pragma once

#include <QString>
#include <functional>
#include <memory>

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
Answer show(const Message& message);
// The usual forms: information with OK, and a Yes/No question.
void inform(const QString& text, const QString& title);
bool confirm(const QString& text, const QString& title);

// The boxes of one timer, one at a time. A box waits for the desk while the timer goes on
// firing; each tick that shows a box again would put one more over it. Work run as the timer's
// shows a box only while no other box of the same timer is open: a box left out goes to the log
// and answers as its last button would (Cancel, No; OK when it has no other). What runs while
// the box is open (a click, another window's timer) is not the timer's work, and once the box is
// closed the timer's next box is shown. A window keeps one for its timers (ui::Form), and a job a
// tick starts shows its outcome as the timer's when it has ended.
class TimerBoxes {
public:
    TimerBoxes();
    // Runs `work` as the timer's (as no timer's work for a handle of none).
    void run(const std::function<void()>& work) const;
    // True while a box of the timer is open.
    bool boxOpen() const;
    // The timer whose work runs now, or a handle of none.
    static TimerBoxes running();

    struct State;

private:
    explicit TimerBoxes(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace msg
