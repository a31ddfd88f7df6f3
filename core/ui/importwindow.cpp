/*
 * Gives import forms their common rows and the steps that work on them. The add methods create the
 * controls and remember the date box, the file box and the dialog's title and filter in members;
 * the date check and the browsing use those members later, so they act on the box added last. The
 * import itself is handed on to the form's runJob.
 */
#include "core/ui/importwindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "core/base/messagesink.h"
#include "core/functions.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/widgetfunctions.h"

namespace ui {

const QString ImportWindow::kOpenFileTitle = QStringLiteral("Open File To Import");

ImportWindow::ImportWindow(db::Database& db, const QString& caption, QWidget* parent)
    : Form(db, caption, parent) {
    // Qt deletes the object once a close is accepted, so it must be made with new, and a plain
    // pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
}

ImportWindow::~ImportWindow() = default;

QLineEdit* ImportWindow::addDateBox(const QString& label, const QString& name) {
    DateBox* box = controls::dateBox(name);
    addRow(label, box);
    dateBox_ = box;
    dateCheckedOnLeaving_ = true;
    return box;
}

QLineEdit* ImportWindow::addMaskedDateBox(const QString& label, const QString& name) {
    QLineEdit* box = controls::textBox(name);
    // With this mask text() drops the blanks but keeps the separators: an untouched box gives
    // "--", not an empty text.
    box->setInputMask(QStringLiteral("99-99-9999;_"));
    addRow(label, box);
    dateBox_ = box;
    dateCheckedOnLeaving_ = false;
    return box;
}

QLineEdit* ImportWindow::addFileBox(const QString& label, const QString& name) {
    QLineEdit* box = controls::pathBox(name);
    addRow(label, box);
    fileBox_ = box;
    return box;
}

QToolButton* ImportWindow::addBrowseButton(const QString& name, const QString& dialogTitle,
                                           const QString& filter) {
    QToolButton* button = controls::browseButton(name, QStringLiteral("Browse"));
    button->setText(QString());
    button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    addAfter(button);
    browseTitle_ = dialogTitle;
    browseFilter_ = filter;
    return button;
}

QLabel* ImportWindow::addCounter(const QString& name, const QString& caption) {
    QLabel* counter = controls::label(name, QStringLiteral("0"));
    counter->setFrameShape(QFrame::Panel);
    counter->setFrameShadow(QFrame::Sunken);
    addRow(caption, counter);
    setJobCounter(counter);
    return counter;
}

QPushButton* ImportWindow::addImportButton(const QString& caption, const QString& name) {
    return addButton(name, caption);
}

QPushButton* ImportWindow::addExitButton(const QString& name, const QString& caption) {
    QPushButton* button = addButton(name, caption);
    setEscapeButton(button);
    return button;
}

bool ImportWindow::dateIsValid() const {
    // Without a date box this is false, while checkDateBeforeImport lets the same window pass.
    return dateBox_ != nullptr && functions::IsDateText(dateBox_->text());
}

bool ImportWindow::checkDateBeforeImport() {
    if (dateBox_ == nullptr) return true;
    if (dateCheckedOnLeaving_) {
        functions::CheckDateBox(
            dateBox_);  // rewrites the text; shows "Invalid Date" for a text that is no date
        if (dateIsValid()) return true;
        // CheckDateBox has already shown its message for a text that is no date, so returning here
        // avoids a second one. An empty box goes on to the message below, as does a masked box
        // without a date.
        if (!dateBox_->text().isEmpty()) return false;
    } else if (dateIsValid()) {
        return true;
    }
    msg::show(QStringLiteral("Invalid Date"));
    dateBox_->setFocus(Qt::OtherFocusReason);
    dateBox_->selectAll();
    return false;
}

void ImportWindow::browseForFile() {
    // The start folder comes from the last file picked here, not from the box: after
    // C:/data/jan.txt on Windows it is C:/data, whatever has been typed since.
    const QString folder = lastChosenFile_.isEmpty() ? QString() : QFileInfo(lastChosenFile_).absolutePath();
    const QString chosen = chooseFileToOpen(browseTitle_, folder, browseFilter_);
    // Cancelled: the box keeps the path it holds, typed or chosen before.
    if (chosen.isEmpty()) return;
    lastChosenFile_ = chosen;
    if (fileBox_ != nullptr) fileBox_->setText(chosen);
}

void ImportWindow::runImport(Job job) {
    runJob(std::move(job));
}

}  // namespace ui
