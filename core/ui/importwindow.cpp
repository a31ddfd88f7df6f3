#include "core/ui/importwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/busycursor.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/jobguard.h"
#include "core/messagesink.h"
#include "core/progress.h"
#include "core/ui/datebox.h"
#include "core/ui/widgetfunctions.h"

namespace {
ImportWindow::FileChooser& fileChooser() {
    static ImportWindow::FileChooser chooser;
    return chooser;
}
}  // namespace

const QString ImportWindow::kOpenFileTitle = QStringLiteral("Open File To Import");

// The counter while the file is read: repainted at most every 50 ms. Pending events run only
// while no transaction is open (so no other job can start inside one); cancelled once the user
// asked to leave the window.
class ImportWindow::CounterProgress final : public Progress {
public:
    explicit CounterProgress(ImportWindow& window) : window_(window) {}

    void setValue(qint64 done, qint64 total) override {
        (void)total;
        if (clock_.isValid() && clock_.elapsed() < 50) return;
        clock_.start();
        if (window_.counter_ != nullptr) window_.counter_->setText(QString::number(done));
        if (window_.db_.inTransaction()) {
            if (window_.counter_ != nullptr) window_.counter_->repaint();
        } else {
            QCoreApplication::processEvents();
        }
    }
    bool isCancelled() const override { return window_.closeRequested_; }

private:
    ImportWindow& window_;
    QElapsedTimer clock_;
};

ImportWindow::ImportWindow(db::Database& db, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window), db_(db) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    form_ = new QGridLayout;
    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    layout->addLayout(form_);
    layout->addLayout(buttons_);
    layout->addStretch();

    // Esc presses the Exit button wherever the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (exitButton_ != nullptr && exitButton_->isEnabled()) exitButton_->click();
    });
}

ImportWindow::~ImportWindow() = default;

void ImportWindow::setFileChooser(FileChooser chooser) {
    fileChooser() = std::move(chooser);
}

void ImportWindow::addRow(const QString& label, QWidget* field) {
    auto* caption = new QLabel(label, this);
    caption->setBuddy(field);
    form_->addWidget(caption, rows_, 0);
    form_->addWidget(field, rows_, 1);
    ++rows_;
}

QLineEdit* ImportWindow::addDateBox(const QString& label, const QString& name) {
    auto* box = new DateBox(this);
    box->setObjectName(name);
    addRow(label, box);
    dateBox_ = box;
    dateCheckedOnLeaving_ = true;
    return box;
}

QLineEdit* ImportWindow::addMaskedDateBox(const QString& label, const QString& name) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setInputMask(QStringLiteral("99-99-9999;_"));
    addRow(label, box);
    dateBox_ = box;
    dateCheckedOnLeaving_ = false;
    return box;
}

QLineEdit* ImportWindow::addFileBox(const QString& label, const QString& name) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setMinimumWidth(360);
    addRow(label, box);
    fileBox_ = box;
    return box;
}

QToolButton* ImportWindow::addBrowseButton(const QString& name, const QString& dialogTitle,
                                           const QString& filter) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setToolTip(QStringLiteral("Browse"));
    form_->addWidget(button, fileBox_ != nullptr ? rows_ - 1 : rows_, 2);
    browseTitle_ = dialogTitle;
    browseFilter_ = filter;
    return button;
}

QLabel* ImportWindow::addCounter(const QString& name, const QString& caption) {
    auto* counter = new QLabel(QStringLiteral("0"), this);
    counter->setObjectName(name);
    counter->setFrameShape(QFrame::Panel);
    counter->setFrameShadow(QFrame::Sunken);
    addRow(caption, counter);
    counter_ = counter;
    return counter;
}

QPushButton* ImportWindow::addImportButton(const QString& caption, const QString& name) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    buttons_->addWidget(button);
    return button;
}

QPushButton* ImportWindow::addExitButton(const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    buttons_->addWidget(button);
    exitButton_ = button;
    return button;
}

QMenu* ImportWindow::addMenu(const QString& title) {
    if (menuBar_ == nullptr) {
        menuBar_ = new QMenuBar(this);
        layout()->setMenuBar(menuBar_);
    }
    return menuBar_->addMenu(title);
}

QAction* ImportWindow::addMenuEntry(QMenu* menu, const QString& text, const QString& name,
                                    const QKeySequence& shortcut) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);  // the shortcut works while the menu is closed too
    }
    return action;
}

bool ImportWindow::dateIsValid() const {
    return dateBox_ != nullptr && functions::IsDateText(dateBox_->text());
}

bool ImportWindow::checkDateBeforeImport() {
    if (dateBox_ == nullptr) return true;
    if (dateCheckedOnLeaving_) {
        functions::CheckDateBox(
            dateBox_);  // rewrites the text; shows "Invalid Date" for a text that is no date
        if (dateIsValid()) return true;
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
    QString chosen;
    if (fileChooser()) {
        chosen = fileChooser()(this, browseTitle_, browseFilter_);
    } else {
        QString selectedFilter = browseFilter_.section(QStringLiteral(";;"), 0, 0);
        const QString folder =
            lastChosenFile_.isEmpty() ? QString() : QFileInfo(lastChosenFile_).absolutePath();
        chosen = QFileDialog::getOpenFileName(this, browseTitle_, folder, browseFilter_, &selectedFilter);
    }
    if (!chosen.isEmpty()) lastChosenFile_ = chosen;
    if (fileBox_ != nullptr) fileBox_->setText(lastChosenFile_);
}

void ImportWindow::runImport(const std::function<core::Outcome(Progress&)>& job) {
    if (importing_) return;  // pressed again while the counter lets events run
    JobGuard guard(windowTitle());
    if (!guard.isHeld()) {
        msg::show(
            QStringLiteral("%1 is running. Import again when it has finished.").arg(JobGuard::currentJob()),
            QStringLiteral("Validate"), msg::Icon::Information);
        return;
    }
    importing_ = true;
    core::Outcome outcome;
    {
        BusyCursor busy;
        CounterProgress progress(*this);
        try {
            outcome = job(progress);
        } catch (const std::exception& e) {
            const auto* dbError = dynamic_cast<const db::DbError*>(&e);
            outcome = core::Outcome();
            outcome.records = 0;
            outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what()),
                               QStringLiteral("Error"), msg::Icon::Information);
        }
    }
    importing_ = false;
    if (outcome.records && counter_ != nullptr) counter_->setText(QString::number(*outcome.records));
    core::showMessages(outcome);
    if (closeRequested_) close();
}

void ImportWindow::closeEvent(QCloseEvent* event) {
    if (importing_) {
        // Leave once the import has stopped: it is cancelled at its next step.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
