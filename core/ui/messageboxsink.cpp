/*
 * Turns a program message into a modal QMessageBox and its result back into an answer. The icon
 * and the button set are translated one to one, the box is widened to fit its title, and the call
 * returns once the user has closed it.
 */
#include "core/ui/messageboxsink.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "core/ui/titlebar.h"

namespace ui {

msg::Answer MessageBoxSink::show(const msg::Message& message) {
    // With no active window the parent is null and the box stands on its own.
    QMessageBox box(QApplication::activeWindow());
    box.setText(message.text);
    box.setWindowTitle(message.title.isEmpty() ? QApplication::applicationDisplayName() : message.title);
    switch (message.icon) {
        case msg::Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case msg::Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case msg::Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case msg::Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case msg::Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    switch (message.buttons) {
        case msg::Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case msg::Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case msg::Buttons::YesNo:
            // Esc and the title bar's close count as No here, since QMessageBox takes a sole
            // button with the No role as its escape button.
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case msg::Buttons::YesNoCancel:
            // With Cancel present, Esc gives Cancel and not No, so callers can tell leaving from
            // refusing.
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    // A box sized by its text and buttons alone may be narrower than its title bar needs, which
    // then cuts the title ("Messa..."): a row of no height under the rest keeps the room for it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleBarWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    switch (box.exec()) {
        case QMessageBox::Yes:
            return msg::Answer::Yes;
        case QMessageBox::No:
            return msg::Answer::No;
        case QMessageBox::Cancel:
            return msg::Answer::Cancel;
        default:
            // Ok is also the answer for a result outside the three above, so a message with just
            // an Ok button gives Ok however it is closed.
            return msg::Answer::Ok;
    }
}

}  // namespace ui
