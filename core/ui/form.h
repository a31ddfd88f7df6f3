#pragma once

#include <QKeySequence>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/messagesink.h"
#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/ui/shortwork.h"

class QAbstractButton;
class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

namespace core {
class InlineJobRunner;
class JobRunner;
class Progress;
}  // namespace core

namespace ui {

class StatusLabel;
class WindowReader;

// Thrown by an opening step whose read did not run to its end; its message has been shown.
struct OpeningStopped {};

// The base of every window: a top-level widget with its caption, a grid of labelled boxes, a
// row of buttons under it, optionally a menu bar, the keys the desk's windows share, and the
// way a window runs its long work. A window makes its controls with the named-control
// factories (core/ui/controls.h: text boxes, lists, date boxes, grids, buttons), gives each
// the desk's object name and keeps it in a member named for its purpose, puts them in place with the
// functions below and connects them to its handlers:
//
//     fromDateBox = controls::dateBox(QStringLiteral("Text1"));
//     addRow(QStringLiteral("From Date"), fromDateBox);
//     rowsGrid = controls::gridView(QStringLiteral("Grid1"));
//     addWide(rowsGrid);
//     showButton = addButton(QStringLiteral("Command1"), QStringLiteral("Show(F9)"));
//     exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
//     connect(showButton, &QPushButton::clicked, this, [this] { showRows(); });
//     connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
//     onF9([this] { showRows(); });
//     setEscapeButton(exitButton);
//
// Tests, menus and lookups find a control by its object name (`Text1`, `Command1`).
//
// The window is not deleted when it closes unless it asks for it (the window registry does).
class Form : public QWidget {
    Q_OBJECT
public:
    ~Form() override;

    // The width the window's title bar needs to show the caption whole: the caption in a bold face
    // of the window's font, as window managers draw it, between the window's icon and its
    // minimise, maximise and close buttons, each such button taken as twice as wide as the bar is
    // high. The window is never narrower, so its title is never cut.
    int titleBarWidth() const;

    // True while runJob() runs the window's job.
    bool isRunningJob() const { return runningJob_; }
    // True while the window's job waits for another job to end.
    bool isWaitingForJob() const;
    // The line beside the buttons that says what the window's job waits for; hidden while
    // nothing waits.
    StatusLabel* waitLine() const { return waitLine_; }

    // Answers in place of the open-file dialog (tests); an empty function restores the dialog.
    // It gets the dialog's parent, title and filter and returns the chosen name (empty: none).
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;
    static void setFileChooser(FileChooser chooser);
    // The same in place of the save-file dialog.
    static void setSaveChooser(FileChooser chooser);

protected:
    // A window with this caption whose jobs work on `db`.
    Form(db::Database& db, const QString& caption, QWidget* parent = nullptr);
    // A window that works on no database.
    explicit Form(const QString& caption, QWidget* parent = nullptr);

    // The database the window was made with (the window must have one).
    db::Database& database();

    // --- the form: labelled boxes in rows, each row one or more columns, then the buttons
    // A new row: the caption (a label whose buddy is the field; none when the caption is empty),
    // the field, and the widget after it when given ("Mins", a browse button). Returns the label.
    QLabel* addRow(const QString& caption, QWidget* field, QWidget* after = nullptr);
    // The same in the next column of the current row.
    QLabel* addBeside(const QString& caption, QWidget* field, QWidget* after = nullptr);
    // A widget after the field placed last, when it is made after the field (a browse button).
    void addAfter(QWidget* widget);
    // The caption label made for a field (to give it its desk name); nullptr when it has none.
    QLabel* captionOf(const QWidget* field) const;
    // A widget across the whole width in a new row (a grid, a group of options); a grid gets the
    // height the window has to spare.
    void addWide(QWidget* widget);
    // A button at the end of the row of buttons under the form (right-aligned, in order).
    QPushButton* addButton(const QString& name, const QString& caption);
    // The grid layout of the rows, for a form whose shape the functions above do not give.
    QGridLayout* formLayout() const { return form_; }
    // A menu of the window's menu bar (made with the first menu).
    QMenu* addMenu(const QString& title);
    // A menu entry (unnamed when the name is empty); its shortcut works anywhere in the window,
    // also while the menu is closed.
    QAction* addMenuEntry(QMenu* menu, const QString& text, const QString& name,
                          const QKeySequence& shortcut = {});

    // --- keys, switched on by the window
    // F9 runs the action wherever the focus is in the window. Once per window; a window whose
    // menu entry carries F9 gives the key there instead.
    void onF9(const std::function<void()>& action);
    // Esc presses the button (the window's Exit or Cancel) wherever the focus is, unless it is
    // disabled.
    void setEscapeButton(QAbstractButton* button);
    // Enter in these controls moves the focus on to the next one, as Tab does: boxes, lists
    // (editable or not), options and check boxes; in a grid (ui::GridView) Enter moves to the
    // next cell instead, also from a cell being edited.
    void enterMovesOn(const QList<QWidget*>& controls);
    // What is typed into these boxes becomes capitals as it is typed; the cursor stays in place.
    // A path box (ui::PathBox) keeps its case all the same.
    void upperCase(const QList<QLineEdit*>& boxes);
    // Entering these boxes selects their whole text (functions::SelectAllText).
    void selectAllOnFocus(const QList<QLineEdit*>& boxes);

    // --- leaving a box
    // Runs `check` each time the focus leaves the box (for another control, a menu, another
    // window or a message box), at once. The check may put the focus back into the box; the box
    // losing the focus again while its check runs does not run the check again.
    //
    //     onLeave(clientBox, [this] { checkClient(); });
    void onLeave(QWidget* box, std::function<void()> check);
    // A dd-mm-yyyy box: entering it selects its whole text; once the focus has left it (a queued
    // call, so no message box opens in the middle of a focus change) and while it is shown, its
    // text is checked with ui::checkDate (core/ui/datebox.h).
    void checkDateOnLeave(QLineEdit* box);

    // --- files
    // The name of a file to open, from the open-file dialog (title, start folder or file, filter
    // in QFileDialog form, "Text files (*.txt);;All files (*)", the first one selected) or from
    // the chooser the tests set; empty when none was chosen.
    QString chooseFileToOpen(const QString& title, const QString& startIn, const QString& filter);
    // The name of a file to write, from the save-file dialog (title, the folder it opens in, made
    // first when missing, filter as above) or from the save chooser the tests set; empty when none
    // was chosen.
    QString chooseFileToSave(const QString& title, const QString& startIn, const QString& filter);

    // --- long work
    // The label that counts what the job has done (records read); the job's progress writes it,
    // and the outcome's count is written into it when the job has ended.
    void setJobCounter(QLabel* counter);
    // The label that shows the stage the job is at: the job's status texts write it while it runs,
    // and how it ended (StatusLabel::showEnd) replaces the stage once it has ended.
    void setJobStatus(StatusLabel* status);
    // A job of the window: its work on the job's connection, reporting its count to the progress.
    using Job = std::function<core::Outcome(db::Database& db, core::Progress& progress)>;
    // Runs one job of the window, named after the caption, on the program's job runner (the job
    // thread and its connection; without one, at once on the window's connection). While it runs
    // the window shows the busy pointer and stays responsive; the counter follows the job's
    // progress; closing the window asks the job to cancel, and the window closes once it has
    // stopped. An exception from the job becomes one "Error" message and a count of 0. When the
    // job has ended and given the job guard back, the counter gets the outcome's count, the
    // messages are shown in order, and `after` runs with the outcome.
    //
    // While another job runs (of the program, or on the runner), the job waits its turn
    // (core::JobQueue) and starts as soon as that job has ended, after the jobs that waited
    // before it; meanwhile the window's wait line says what it waits for, without the busy
    // pointer, and the window takes input as usual. Closing the window cancels the waiting job.
    // One job of the window waits at a time. True when the job started or waits its turn; false
    // when the window's job runs or waits already (pressed again: nothing more happens).
    bool runJob(Job job, std::function<void(const core::Outcome&)> after = {});
    // The same on a runner of the window's own (its job thread and connection) instead of the
    // program's; a runner that does not take the program's job guard starts while another job
    // of the program runs.
    bool runJobOn(core::JobRunner& runner, Job job, std::function<void(const core::Outcome&)> after = {});

    // --- timers
    // Runs one tick of the window's timer: the boxes it shows, itself or by the job it starts
    // once that job has ended, come one at a time; while one is open the later ticks show none
    // (msg::TimerBoxes). Every timer of the window that may show a box ticks through here.
    void runTimerTick(const std::function<void()>& tick);

    // --- short work
    // A read or small save of the window, run off the window's thread on a connection of the
    // window's own (ui::WindowReader): runRead returns once the work has ended, and meanwhile
    // the window shows the busy pointer and drops what is typed or clicked in it while the rest of
    // the desk works on. On SQLite a read waits its turn while a job runs, the wait line saying
    // what for, and no job starts while it runs; closing the window drops a read that waits, and
    // one that runs ends first. The work hands back an Outcome whose messages are shown in order;
    // an exception from it becomes one "Error" message (as the job runner shows one, unless
    // `failure` says otherwise). The work touches no widget: read the controls before, fill them
    // after. True when the work ran to its end.
    bool runRead(const std::function<core::Outcome(db::Database& db)>& work,
                 const FailureMessage& failure = {});
    // As runRead, with what the read goes by taken from the controls first, on the window's
    // thread: the work gets it beside the connection. Where the controls cannot give it (`take`
    // throws: a date that is none) the read fails with that error, shown as a read's failure is.
    template <typename Take, typename Work>
    bool runReadOf(Take take, Work work) {
        std::optional<decltype(take())> taken;
        std::exception_ptr refused;
        try {
            taken.emplace(take());
        } catch (...) {
            refused = std::current_exception();
        }
        return runRead([&](db::Database& db) {
            if (refused) std::rethrow_exception(refused);
            return work(db, *taken);
        });
    }
    // A read of the window's opening step (ui::WindowRegistry::open), as runRead; where it does
    // not run to its end (its message shown) the step stops there by OpeningStopped and the
    // window is not opened.
    void runOpeningRead(const std::function<core::Outcome(db::Database& db)>& work);
    // Short work on no database (writing a file, an export), run at once on the window's thread
    // with the busy pointer.
    bool runLocal(const std::function<core::Outcome()>& work, const FailureMessage& failure = {});
    // The same for such work that can take long, an export of many rows: it runs on a thread of
    // its own while the window's thread goes on, the window showing the busy pointer, dropping
    // what is typed or clicked in it, and counting in its wait line what the work's progress says
    // (ui::runShortWorkAside). The work touches no widget: it gets what it reads from the window
    // first (GridModel::contents()). A close asked for meanwhile comes once it has ended.
    bool runLocalAside(const std::function<core::Outcome(core::Progress&)>& work,
                       const FailureMessage& failure = {});
    // True while a read of the window waits its turn or runs, or its work runs aside.
    bool isReading() const;

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

signals:
    // The window's job starts (at once, or when its turn has come).
    void jobStarted();

private:
    class ControlKeys;
    core::JobRunner& jobRunner();
    bool startJob(core::JobRunner& runner, Job job, std::function<void(const core::Outcome&)> after,
                  const msg::TimerBoxes& timer);
    void finishJob(const core::Outcome& outcome);
    void showWaiting(const QString& runningJob);
    WindowReader& reader();
    // Keeps the window at least as wide as its title bar needs (titleBarWidth).
    void holdTitle();
    // Closes the window, later, where a close was asked for while its work ran.
    void closeWhenAsked();

    QLabel* place(int row, int column, const QString& caption, QWidget* field, QWidget* after);

    db::Database* db_ = nullptr;
    QVBoxLayout* outer_ = nullptr;
    QSpacerItem* titleRoom_ = nullptr;  // as wide as the title bar needs, in the outer layout
    QGridLayout* form_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    StatusLabel* waitLine_ = nullptr;
    ControlKeys* enterMovesOn_ = nullptr;
    ControlKeys* selectAllOnFocus_ = nullptr;
    int rows_ = 0;
    int column_ = 0;

    msg::TimerBoxes timerBoxes_;
    QLabel* counter_ = nullptr;
    StatusLabel* status_ = nullptr;
    std::unique_ptr<core::InlineJobRunner> inlineRunner_;
    std::unique_ptr<WindowReader> reader_;
    QMetaObject::Connection counting_;
    QMetaObject::Connection following_;
    core::JobRunner* activeRunner_ = nullptr;  // the runner of the running job
    bool runningJob_ = false;
    bool closeRequested_ = false;
    int workingAside_ = 0;  // short work of the window running aside
    // True until the window is being destroyed (shared with the leave checks of its boxes).
    std::shared_ptr<bool> whole_ = std::make_shared<bool>(true);
};

}  // namespace ui
