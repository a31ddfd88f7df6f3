#pragma once

#include <QString>
#include <functional>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/ui/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace core {
class Progress;
}  // namespace core

namespace ui {

// The kind of form every import window is: a file date, a file name with a browse button, a
// "Records" counter, an import button and an Exit button, optionally a menu. A window builds
// the controls it has, in the order of its form, keeps them under its own control names and
// connects them to its handlers; the kit supplies the common behaviour:
//
//  - the date box: either checked on leaving it (functions::CheckDateBox) or masked dd-mm-yyyy;
//    checkDateBeforeImport() checks it again when the import starts;
//  - browsing: the open-file dialog, whose chosen name goes into the file box (a cancelled
//    dialog leaves a typed path where it is);
//  - the import run (Form::runJob): one job at a time on the job thread, the window responsive
//    and its counter following the read, the outcome's counter and messages shown at the end;
//  - Esc presses the Exit button; Exit closes the window, and while an import runs it cancels
//    the import and closes once the import has stopped.
//
// The window is deleted when it is closed.
class ImportWindow : public Form {
    Q_OBJECT
public:
    ~ImportWindow() override;

    bool isImporting() const { return isRunningJob(); }

    static const QString kOpenFileTitle;  // "Open File To Import"

protected:
    ImportWindow(db::Database& db, const QString& caption, QWidget* parent = nullptr);

    // --- building the form, in the order of its rows
    // A date box checked with functions::CheckDateBox when the focus leaves it.
    QLineEdit* addDateBox(const QString& label, const QString& name);
    // A masked date box "##-##-####": only digits can be typed, nothing is checked on leaving.
    QLineEdit* addMaskedDateBox(const QString& label, const QString& name);
    QLineEdit* addFileBox(const QString& label, const QString& name);
    // The picture button beside the file box and the title and filter of its dialog (filter in
    // QFileDialog form, "Text files (*.txt);;All files (*)"; the first one is selected).
    QToolButton* addBrowseButton(const QString& name, const QString& dialogTitle = kOpenFileTitle,
                                 const QString& filter = {});
    // The counter label beside a caption (normally "Records").
    QLabel* addCounter(const QString& name, const QString& caption = QStringLiteral("Records"));
    // "Import(F9)" or "Proceed(F9)": the caption names the key, which only a menu entry binds.
    QPushButton* addImportButton(const QString& caption, const QString& name);
    // "Exit(Esc)": the window's cancel button, pressed by Esc.
    QPushButton* addExitButton(const QString& name, const QString& caption = QStringLiteral("Exit(Esc)"));

    // --- behaviour
    // True when the date box holds a date (dd-mm-yyyy).
    bool dateIsValid() const;
    // The date check when the import starts: a box checked on leaving is rewritten and checked as
    // on leaving; a box that is then empty or no date shows "Invalid Date" and takes the focus.
    bool checkDateBeforeImport();
    // Shows the open-file dialog (in the folder of the file chosen last) and writes the name
    // chosen into the file box; a cancelled dialog leaves the box as it is.
    void browseForFile();
    // Runs one import: `job` reads the request's file and stores it on the connection it is
    // given, reporting its counter to the progress; the outcome's counter and messages are shown
    // afterwards. A second press while the import runs or waits does nothing; while another job
    // of the program runs, the import waits its turn (Form::runJob).
    void runImport(Job job);

private:
    QLineEdit* dateBox_ = nullptr;
    bool dateCheckedOnLeaving_ = false;
    QLineEdit* fileBox_ = nullptr;
    QString browseTitle_;
    QString browseFilter_;
    QString lastChosenFile_;
};

}  // namespace ui
