#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/base/messagesink.h"

namespace core {

// What a piece of logic hands back to its window: whether it changed anything, the count to
// show, and the messages to show afterwards, in order. Logic never opens a message box itself;
// the window shows these once the work has ended (showMessages()).
struct Outcome {
    // True when the work ran to its end and stored what it should.
    bool changed = false;
    // The count for the window's counter (records imported, rows written); empty: leave it.
    std::optional<qint64> records;
    // The message boxes to show, in order.
    QList<msg::Message> messages;

    void addMessage(const QString& text, const QString& title = {}, msg::Icon icon = msg::Icon::None) {
        messages.append(msg::Message{text, title, icon, msg::Buttons::Ok});
    }
    // Appends another outcome's messages; changed if either changed; its count if it has one.
    void append(const Outcome& other) {
        changed = changed || other.changed;
        if (other.records) records = other.records;
        messages.append(other.messages);
    }
};

// Shows the outcome's messages through the message sink, in order.
inline void showMessages(const Outcome& outcome) {
    for (const msg::Message& message : outcome.messages) msg::show(message);
}

}  // namespace core
