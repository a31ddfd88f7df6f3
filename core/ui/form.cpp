#include "core/ui/form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"
#include "core/jobqueue.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/shortwork.h"
#include "core/ui/statuslabel.h"
#include "core/ui/titlebar.h"
#include "core/ui/widgetfunctions.h"
#include "core/ui/windowreader.h"

namespace ui {

namespace {

Form::FileChooser& fileChooser() {
    static Form::FileChooser chooser;
    return chooser;
}

Form::FileChooser& saveChooser() {
    static Form::FileChooser chooser;
    return chooser;
}

// Each column of the form takes three cells of the grid: caption, field, the widget after it.
constexpr int kCellsPerColumn = 3;

// Runs a box's check when the focus leaves the box; a child of the box, so it goes with it.
// Checks run only while the window is whole: a box that has the focus when the window goes loses
// it as the box is deleted, after the window's own part (whose members the check calls) has gone.
class LeaveCheck final : public QObject {
public:
    LeaveCheck(QWidget* box, std::function<void()> check, std::shared_ptr<const bool> windowWhole)
        : QObject(box), check_(std::move(check)), windowWhole_(std::move(windowWhole)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && !checking_ && *windowWhole_) {
            // The check may show a message and put the focus back: the box loses it again meanwhile.
            checking_ = true;
            const QPointer<LeaveCheck> self(this);  // goes with the box, should the check close it
            check_();
            if (self) checking_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> check_;
    std::shared_ptr<const bool> windowWhole_;
    bool checking_ = false;
};

}  // namespace

// The key behaviour of the controls it is installed on: Enter moves on, or entering selects
// the text.
class Form::ControlKeys final : public QObject {
public:
    enum class Kind { EnterMovesOn, SelectAllOnFocus };

    ControlKeys(Form& form, Kind kind) : QObject(&form), form_(form), kind_(kind) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (kind_ == Kind::EnterMovesOn && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                form_.focusNextChild();
                return true;
            }
        } else if (kind_ == Kind::SelectAllOnFocus && event->type() == QEvent::FocusIn) {
            // Queued: the click that brought the focus would otherwise place the cursor after it.
            if (auto* box = qobject_cast<QLineEdit*>(watched)) {
                QMetaObject::invokeMethod(
                    box, [box] { functions::SelectAllText(box); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Form& form_;
    Kind kind_;
};

Form::Form(db::Database& db, const QString& caption, QWidget* parent) : Form(caption, parent) {
    db_ = &db;
}

Form::Form(const QString& caption, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(caption);
    outer_ = new QVBoxLayout(this);
    form_ = new QGridLayout;
    buttons_ = new QHBoxLayout;
    // The wait line takes the room left of the buttons; it asks for no width of its own and is
    // lower than a button, so showing it never changes the size of the window.
    waitLine_ = controls::statusLabel(QStringLiteral("WaitLine"));
    waitLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    waitLine_->hide();
    buttons_->addWidget(waitLine_, 1);
    buttons_->addStretch();
    outer_->addLayout(form_);
    outer_->addLayout(buttons_);
    outer_->addStretch();
    // A window sized by its controls alone may be narrower than its title bar needs, which then
    // cuts the caption ("Obliga..."): this keeps the room for it.
    titleRoom_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    outer_->addItem(titleRoom_);
    holdTitle();
}

Form::~Form() {
    *whole_ = false;  // the boxes' leave checks no longer run
    core::JobQueue::instance().cancel(this);
}

int Form::titleBarWidth() const {
    return ui::titleBarWidth(*this);
}

void Form::holdTitle() {
    if (titleRoom_ == nullptr) return;  // the caption is set before the layout is made
    titleRoom_->changeSize(titleBarWidth(), 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    outer_->invalidate();
}

void Form::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowTitleChange || type == QEvent::FontChange || type == QEvent::StyleChange)
        holdTitle();
}

void Form::setFileChooser(FileChooser chooser) {
    fileChooser() = std::move(chooser);
}

void Form::setSaveChooser(FileChooser chooser) {
    saveChooser() = std::move(chooser);
}

db::Database& Form::database() {
    Q_ASSERT(db_ != nullptr);
    return *db_;
}

QLabel* Form::place(int row, int column, const QString& caption, QWidget* field, QWidget* after) {
    const int first = column * kCellsPerColumn;
    QLabel* label = nullptr;
    if (!caption.isEmpty()) {
        label = controls::label({}, caption);
        label->setBuddy(field);
        form_->addWidget(label, row, first);
    }
    form_->addWidget(field, row, first + 1);
    if (after != nullptr) form_->addWidget(after, row, first + 2);
    return label;
}

QLabel* Form::captionOf(const QWidget* field) const {
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy() == field) return label;
    return nullptr;
}

QLabel* Form::addRow(const QString& caption, QWidget* field, QWidget* after) {
    column_ = 0;
    return place(rows_++, column_, caption, field, after);
}

QLabel* Form::addBeside(const QString& caption, QWidget* field, QWidget* after) {
    if (rows_ == 0) return addRow(caption, field, after);
    return place(rows_ - 1, ++column_, caption, field, after);
}

void Form::addAfter(QWidget* widget) {
    form_->addWidget(widget, std::max(rows_ - 1, 0), column_ * kCellsPerColumn + 2);
}

void Form::addWide(QWidget* widget) {
    const int row = rows_++;
    column_ = 0;
    form_->addWidget(widget, row, 0, 1, -1);
    if (widget->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) {
        // The form, not the space under the buttons, takes the height to spare.
        form_->setRowStretch(row, 1);
        outer_->setStretch(0, 1);
    }
}

QPushButton* Form::addButton(const QString& name, const QString& caption) {
    QPushButton* button = controls::button(name, caption);
    button->setAutoDefault(false);
    buttons_->addWidget(button);
    return button;
}

QMenu* Form::addMenu(const QString& title) {
    if (menuBar_ == nullptr) {
        menuBar_ = new QMenuBar(this);
        outer_->setMenuBar(menuBar_);
    }
    return menuBar_->addMenu(title);
}

QAction* Form::addMenuEntry(QMenu* menu, const QString& text, const QString& name,
                            const QKeySequence& shortcut) {
    QAction* action = menu->addAction(text);
    if (!name.isEmpty()) action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);  // the shortcut works while the menu is closed too
    }
    return action;
}

void Form::onF9(const std::function<void()>& action) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(key, &QShortcut::activated, this, action);
}

void Form::setEscapeButton(QAbstractButton* button) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(key, &QShortcut::activated, button, &QAbstractButton::click);  // click() skips a disabled button
}

void Form::enterMovesOn(const QList<QWidget*>& controls) {
    for (QWidget* control : controls) {
        if (auto* grid = qobject_cast<GridView*>(control)) {
            grid->setEnterMovesToNextCell(true);
            continue;
        }
        if (enterMovesOn_ == nullptr) enterMovesOn_ = new ControlKeys(*this, ControlKeys::Kind::EnterMovesOn);
        control->installEventFilter(enterMovesOn_);
    }
}

void Form::upperCase(const QList<QLineEdit*>& boxes) {
    for (QLineEdit* box : boxes) {
        if (keepsCase(box)) continue;
        connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
            const QString upper = text.toUpper();
            if (upper == text) return;
            const int cursor = box->cursorPosition();
            box->setText(upper);
            box->setCursorPosition(cursor);
        });
    }
}

void Form::selectAllOnFocus(const QList<QLineEdit*>& boxes) {
    if (selectAllOnFocus_ == nullptr) {
        selectAllOnFocus_ = new ControlKeys(*this, ControlKeys::Kind::SelectAllOnFocus);
    }
    for (QLineEdit* box : boxes) box->installEventFilter(selectAllOnFocus_);
}

void Form::onLeave(QWidget* box, std::function<void()> check) {
    box->installEventFilter(new LeaveCheck(box, std::move(check), whole_));
}

void Form::checkDateOnLeave(QLineEdit* box) {
    selectAllOnFocus({box});
    onLeave(box, [box] {
        if (!box->isVisible()) return;
        const QPointer<QLineEdit> guarded(box);
        QMetaObject::invokeMethod(
            box,
            [guarded] {
                if (guarded && guarded->isVisible()) checkDate(guarded);
            },
            Qt::QueuedConnection);
    });
}

QString Form::chooseFileToOpen(const QString& title, const QString& startIn, const QString& filter) {
    if (fileChooser()) return fileChooser()(this, title, filter);
    QString selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
    return QFileDialog::getOpenFileName(this, title, startIn, filter, &selectedFilter);
}

QString Form::chooseFileToSave(const QString& title, const QString& startIn, const QString& filter) {
    if (saveChooser()) return saveChooser()(this, title, filter);
    if (!startIn.isEmpty()) QDir().mkpath(startIn);
    QString selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
    return QFileDialog::getSaveFileName(this, title, startIn, filter, &selectedFilter);
}

void Form::setJobCounter(QLabel* counter) {
    counter_ = counter;
}

void Form::setJobStatus(StatusLabel* status) {
    status_ = status;
}

core::JobRunner& Form::jobRunner() {
    if (core::JobRunner* shared = core::JobRunner::shared()) return *shared;
    if (!inlineRunner_) inlineRunner_ = std::make_unique<core::InlineJobRunner>(database());
    return *inlineRunner_;
}

bool Form::runJob(Job job, std::function<void(const core::Outcome&)> after) {
    if (runningJob_) return false;  // pressed again while the job runs
    return runJobOn(jobRunner(), std::move(job), std::move(after));
}

bool Form::runJobOn(core::JobRunner& runner, Job job, std::function<void(const core::Outcome&)> after) {
    if (runningJob_) return false;  // pressed again while the job runs
    QPointer<core::JobRunner> on(&runner);
    core::JobQueue::Waiting waiting;
    waiting.owner = this;
    waiting.job = windowTitle();
    waiting.runner = &runner;
    // A job a timer's tick starts shows its outcome as that timer's.
    waiting.start = [this, on, job = std::move(job), after = std::move(after),
                     timer = msg::TimerBoxes::running()] { startJob(*on, job, after, timer); };
    waiting.told = [this](const QString& runningJob) { showWaiting(runningJob); };
    return core::JobQueue::instance().run(std::move(waiting)) != core::JobQueue::Turn::AlreadyWaits;
}

bool Form::isWaitingForJob() const {
    return core::JobQueue::instance().isWaiting(this);
}

void Form::showWaiting(const QString& runningJob) {
    waitLine_->setText(runningJob.isEmpty() ? QString()
                                            : QStringLiteral("Waits for %1 to end.").arg(runningJob));
    waitLine_->setVisible(!runningJob.isEmpty());
}

bool Form::startJob(core::JobRunner& runner, Job job, std::function<void(const core::Outcome&)> after,
                    const msg::TimerBoxes& timer) {
    const QString name = windowTitle();
    runningJob_ = true;
    activeRunner_ = &runner;
    setCursor(Qt::BusyCursor);
    counting_ = connect(&runner, &core::JobRunner::valueChanged, this,
                        [this, name](const QString& running, qint64 done, qint64) {
                            if (running == name && counter_ != nullptr)
                                counter_->setText(done < 0 ? QString() : QString::number(done));
                        });
    following_ = connect(&runner, &core::JobRunner::statusChanged, this,
                         [this, name](const QString& running, const QString& text) {
                             if (running == name && status_ != nullptr) status_->setText(text);
                         });
    QPointer<Form> self(this);
    emit jobStarted();
    const bool started =
        runner.start(name, std::move(job), [self, after, timer](const core::Outcome& outcome) {
            if (!self) return;
            timer.run([&] {
                self->finishJob(outcome);
                if (after) after(outcome);
            });
            if (self && self->closeRequested_) self->close();
        });
    // The queue starts a job only when nothing keeps it from starting, so the runner takes it.
    if (!started) finishJob(core::Outcome());
    return started;
}

void Form::finishJob(const core::Outcome& outcome) {
    disconnect(counting_);
    disconnect(following_);
    if (!isReading()) unsetCursor();
    runningJob_ = false;
    activeRunner_ = nullptr;
    if (outcome.records && counter_ != nullptr) counter_->setText(QString::number(*outcome.records));
    core::showMessages(outcome);
    if (status_ != nullptr) status_->showEnd(outcome);
}

void Form::runTimerTick(const std::function<void()>& tick) {
    timerBoxes_.run(tick);
}

WindowReader& Form::reader() {
    if (!reader_) {
        reader_ = std::make_unique<WindowReader>(*this, database().settings(), database().schemas());
        reader_->setWaitTold([this](const QString& runningJob) { showWaiting(runningJob); });
        reader_->setStaysBusy([this] { return runningJob_; });
    }
    return *reader_;
}

bool Form::isReading() const {
    return workingAside_ > 0 || (reader_ && (reader_->isReading() || reader_->isWaiting()));
}

void Form::closeWhenAsked() {
    // A close asked for while a read ran comes once the caller has shown what it read.
    if (closeRequested_ && !runningJob_ && !isReading()) {
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<Form>(this)] {
                if (self) self->close();
            },
            Qt::QueuedConnection);
    }
}

bool Form::runRead(const std::function<core::Outcome(db::Database& db)>& work,
                   const FailureMessage& failure) {
    const bool ranToEnd = reader().run(windowTitle(), work, failure);
    closeWhenAsked();
    return ranToEnd;
}

bool Form::runLocalAside(const std::function<core::Outcome(core::Progress&)>& work,
                         const FailureMessage& failure) {
    ++workingAside_;
    const bool ranToEnd = runShortWorkAside(
        *this, work,
        [this](const QString& progress) {
            waitLine_->setText(progress);
            waitLine_->setVisible(!progress.isEmpty());
        },
        failure);
    --workingAside_;
    closeWhenAsked();
    return ranToEnd;
}

void Form::runOpeningRead(const std::function<core::Outcome(db::Database& db)>& work) {
    if (!runRead(work)) throw OpeningStopped();
}

bool Form::runLocal(const std::function<core::Outcome()>& work, const FailureMessage& failure) {
    return runShortWork(work, failure);
}

void Form::closeEvent(QCloseEvent* event) {
    // A read that waits its turn never starts for a closed window.
    if (reader_) reader_->dropWaiting();
    if (runningJob_ || isReading()) {
        // Leave once the job has stopped (it is cancelled at its next step) and the read has ended.
        closeRequested_ = true;
        if (runningJob_ && activeRunner_ != nullptr) activeRunner_->cancel();
        event->ignore();
        return;
    }
    // A job waiting its turn never starts for a closed window.
    core::JobQueue::instance().cancel(this);
    showWaiting({});
    closeRequested_ = false;  // a window shown again closes when asked again
    QWidget::closeEvent(event);
}

}  // namespace ui
