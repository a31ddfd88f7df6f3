#include "core/base/messagesink.h"

#include <QtGlobal>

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

}  // namespace

Sink& Sink::current() {
    return g_sink != nullptr ? *g_sink : g_logSink;
}

void Sink::install(Sink* sink) {
    g_sink = sink;
}

Answer show(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    return Sink::current().show(Message{text, title, icon, buttons});
}

void inform(const QString& text, const QString& title) {
    show(text, title, Icon::Information, Buttons::Ok);
}

bool confirm(const QString& text, const QString& title) {
    return show(text, title, Icon::Question, Buttons::YesNo) == Answer::Yes;
}

}  // namespace msg
