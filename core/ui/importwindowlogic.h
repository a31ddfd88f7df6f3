#pragma once

// The half of the import kit that import logic uses: what an import hands back to its window,
// and the leading-number rule of the file formats. Header-only and Qt Core only, so the logic
// libraries (which never link widgets) include it as well as the windows.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

#include "core/messagesink.h"
#include "core/numbers.h"

namespace importkit {

// The result of one run of an import, for its window to show.
struct Outcome {
    // True when the import ran to its end and stored what it read.
    bool imported = false;
    // The final value of the window's "Records" counter; empty: leave the counter as it is.
    std::optional<qint64> records;
    // The message boxes to show, in order.
    QList<msg::Message> messages;

    void addMessage(const QString& text, const QString& title = {}, msg::Icon icon = msg::Icon::None) {
        messages.append(msg::Message{text, title, icon, msg::Buttons::Ok});
    }
};

// The number a text starts with (see functions::LeadingNumber).
inline double leadingNumber(QStringView text) { return functions::LeadingNumber(text); }

}  // namespace importkit
