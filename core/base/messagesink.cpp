#include "core/base/messagesink.h"

#include <QtGlobal>
#include <utility>

namespace msg {

namespace {

class LogSink final : public Sink {
public:
    Answer show(const Message& message) override {
        qInfo("[%s] %s", qUtf8Printable(message.title), qUtf8Printable(message.text));
        switch (message.buttons) {
            case Buttons::Ok:
            case Buttons::OkCancel:
                return Answer::Ok;
            case Buttons::YesNo:
            case Buttons::YesNoCancel:
                return Answer::Yes;
        }
        return Answer::Ok;
    }
};

LogSink g_logSink;
Sink* g_sink = nullptr;

// The answer of a box that is not shown: its last button, which leaves things as they are.
Answer unshownAnswer(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
        case Buttons::YesNoCancel:
            return Answer::Cancel;
        case Buttons::YesNo:
            return Answer::No;
    }
    return Answer::Ok;
}

}  // namespace

struct TimerBoxes::State {
    bool boxOpen = false;
};

namespace {

// The timer whose work runs now on this thread (the windows' thread shows the boxes).
thread_local std::shared_ptr<TimerBoxes::State> t_runningTimer;

// Puts back the timer that ran before, however the work ends.
class RunningTimer {
public:
    explicit RunningTimer(std::shared_ptr<TimerBoxes::State> timer)
        : previous_(std::exchange(t_runningTimer, std::move(timer))) {}
    ~RunningTimer() { t_runningTimer = std::move(previous_); }
    RunningTimer(const RunningTimer&) = delete;
    RunningTimer& operator=(const RunningTimer&) = delete;

private:
    std::shared_ptr<TimerBoxes::State> previous_;
};

}  // namespace

TimerBoxes::TimerBoxes() : state_(std::make_shared<State>()) {}

void TimerBoxes::run(const std::function<void()>& work) const {
    const RunningTimer running(state_);
    work();
}

bool TimerBoxes::boxOpen() const {
    return state_ != nullptr && state_->boxOpen;
}

TimerBoxes TimerBoxes::running() {
    return TimerBoxes(t_runningTimer);
}

Sink& Sink::current() {
    return g_sink != nullptr ? *g_sink : g_logSink;
}

void Sink::install(Sink* sink) {
    g_sink = sink;
}

Answer show(const Message& message) {
    const std::shared_ptr<TimerBoxes::State> timer = t_runningTimer;
    if (timer == nullptr) return Sink::current().show(message);
    if (timer->boxOpen) {
        qInfo("[%s] %s (not shown: a box of the same timer is open)", qUtf8Printable(message.title),
              qUtf8Printable(message.text));
        return unshownAnswer(message.buttons);
    }
    timer->boxOpen = true;
    struct Closed {
        const std::shared_ptr<TimerBoxes::State>& timer;
        ~Closed() { timer->boxOpen = false; }
    } closed{timer};
    // While the box is open, what runs is not the timer's work.
    const RunningTimer none(nullptr);
    return Sink::current().show(message);
}

Answer show(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    return show(Message{text, title, icon, buttons});
}

void inform(const QString& text, const QString& title) {
    show(text, title, Icon::Information, Buttons::Ok);
}

bool confirm(const QString& text, const QString& title) {
    return show(text, title, Icon::Question, Buttons::YesNo) == Answer::Yes;
}

}  // namespace msg
