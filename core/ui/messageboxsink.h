#pragma once

#include "core/base/messagesink.h"

class QWidget;

namespace ui {

// Shows the program's messages as QMessageBox dialogs over the active window.
class MessageBoxSink final : public msg::Sink {
public:
    msg::Answer show(const msg::Message& message) override;
};

}  // namespace ui
