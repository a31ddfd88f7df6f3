#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "core/base/messagesink.h"

namespace testsupport {

// Records every message box while it lives and answers from a script (then the first button).
class MessageRecorder final : public msg::Sink {
public:
    MessageRecorder() { msg::Sink::install(this); }
    ~MessageRecorder() override { msg::Sink::install(nullptr); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    msg::Answer show(const msg::Message& message) override {
        messages.push_back(message);
        if (whileShown) whileShown(message);
        if (!answers.empty()) {
            const msg::Answer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return message.buttons == msg::Buttons::YesNo || message.buttons == msg::Buttons::YesNoCancel
                   ? msg::Answer::Yes
                   : msg::Answer::Ok;
    }

    QStringList texts() const {
        QStringList result;
        for (const msg::Message& m : messages) result << m.text;
        return result;
    }
    void clear() { messages.clear(); }

    std::vector<msg::Message> messages;
    std::deque<msg::Answer> answers;
    // Runs while a box is open (as the window's timers and clicks would go on meanwhile).
    std::function<void(const msg::Message&)> whileShown;
};

}  // namespace testsupport
