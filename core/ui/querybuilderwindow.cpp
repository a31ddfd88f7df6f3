/*
 * Browses database tables and runs typed queries, with the reads done away from the window's own
 * thread. openReader() comes first: it sets login_, tables_ and opened_, without which no read
 * starts. showTable() and runQuery() then wrap their work in a function for startRead(), which
 * runs it on runner_, one read at a time, and passes the rows to showResult() and fillGrid().
 * Saved queries take another path: save() goes through runRead(), steered by name_, stored_ and
 * saved_. Closing the window drops the runner, and the next read makes another.
 */
#include "core/ui/querybuilderwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>

#include "core/appsettings.h"
#include "core/base/messagesink.h"
#include "core/gui/gridexport.h"
#include "core/ui/controls.h"
#include "core/ui/lookupdialog.h"
#include "core/ui/typedcapitals.h"

namespace ui {

namespace {

// One asker for all windows of this class, made at first use. Being in an unnamed namespace, it is
// separate from a function of the same name in another source file, so setting one does not affect
// the other.
QueryBuilderWindow::NameAsker& nameAsker() {
    static QueryBuilderWindow::NameAsker asker;
    return asker;
}

// A cancelled input box gives nullopt, while an empty answer gives an empty text; ok is what tells
// them apart.
std::optional<QString> askName(QWidget* parent, const QString& prompt, const QString& title,
                               const QString& suggested) {
    if (nameAsker()) return nameAsker()(parent, prompt, title, suggested);
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, suggested, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

// Every result column gets a grid kind: Text is the fallback for its own case and for a value
// outside the enumerators.
GridKind gridKind(core::ResultKind kind) {
    switch (kind) {
        case core::ResultKind::Integer:
            return GridKind::Integer;
        case core::ResultKind::Number:
            return GridKind::Number;
        case core::ResultKind::Date:
            return GridKind::Date;
        case core::ResultKind::Text:
            break;
    }
    return GridKind::Text;
}

// The rows of a result as the grid shows them: a cell is made when it is shown, sorted, exported
// or read, of its column's kind as the grid would store it.
class ResultRows final : public GridRowSource {
public:
    // Takes both by value and keeps them, so the rows stay readable after the caller's result is
    // gone. The columns must be those of this result, in the same order, since value() uses one
    // column number for both.
    ResultRows(core::QueryResult result, QList<GridColumn> columns)
        : result_(std::move(result)), columns_(std::move(columns)) {}
    int rowCount() const override { return result_.rowCount(); }
    QVariant value(int row, int column) const override {
        bool ok = false;
        // A value that cannot be converted to its column's kind gives a null QVariant, not the raw
        // value, so a cell holds either the right kind or nothing.
        QVariant v = GridModel::convertValue(columns_[column], result_.value(row, column), &ok);
        return ok ? v : QVariant();
    }

private:
    core::QueryResult result_;
    QList<GridColumn> columns_;
};

}  // namespace

// Converts no cells itself: it hands the grid a row source that does so on demand, which keeps
// filling cheap for large results. The same column list goes to the grid and to the source, so
// both agree on each column's kind.
void QueryBuilderWindow::fillGrid(GridModel& grid, const core::QueryResult& result) {
    QList<GridColumn> columns;
    for (const core::ResultColumn& c : result.columns) {
        columns.append(GridColumn{.caption = c.name, .kind = gridKind(c.kind), .width = 110});
    }
    grid.setColumns(columns);
    grid.takeRows(std::make_shared<const ResultRows>(result, columns));
}

// Takes effect at the next unnamed save, in windows already open too; an empty function brings the
// input box back.
void QueryBuilderWindow::setNameAsker(NameAsker asker) {
    nameAsker() = std::move(asker);
}

QueryBuilderWindow::QueryBuilderWindow(db::Database& db, QWidget* parent)
    : QueryBuilderWindow(db, core::QueryLimits::fromSettings(core::AppSettings()), parent) {}

// The shorter constructors fill in defaults and pass on to the one below, which alone sets the
// members and builds the controls.
QueryBuilderWindow::QueryBuilderWindow(db::Database& db, const core::QueryLimits& limits, QWidget* parent)
    : QueryBuilderWindow(db, limits, core::AppSettings::defaultFilePath(), parent) {}

// settingsFile is only remembered here; openReader() reads it when it prepares the login.
QueryBuilderWindow::QueryBuilderWindow(db::Database& db, const core::QueryLimits& limits,
                                       const QString& settingsFile, QWidget* parent)
    : Form(db, QStringLiteral("Query Builder"), parent), limits_(limits), settingsFile_(settingsFile) {
    // The object names differ from the member names: findChild() needs "querybld" for this window
    // and "Label1" for tablesLabel. Renaming a member does not change them.
    setObjectName(QStringLiteral("querybld"));
    buildControls();
}

QueryBuilderWindow::~QueryBuilderWindow() = default;

void QueryBuilderWindow::buildControls() {
    queryMenu = addMenu(QStringLiteral("&Query"));
    queryMenu->setObjectName(QStringLiteral("m_query"));
    newAction = addMenuEntry(queryMenu, QStringLiteral("New"), QStringLiteral("m_new"),
                             QKeySequence(Qt::CTRL | Qt::Key_N));
    openAction = addMenuEntry(queryMenu, QStringLiteral("Open"), QStringLiteral("m_open"),
                              QKeySequence(Qt::CTRL | Qt::Key_O));
    saveAction =
        addMenuEntry(queryMenu, QStringLiteral("Save"), QStringLiteral("m_save"), QKeySequence(Qt::Key_F9));
    runAction =
        addMenuEntry(queryMenu, QStringLiteral("Run"), QStringLiteral("m_run"), QKeySequence(Qt::Key_F5));
    exitAction = addMenuEntry(queryMenu, QStringLiteral("&Exit"), QStringLiteral("m_exit"));
    // No textChanged has fired yet for the empty box, so Save is switched off here; queryEdited()
    // takes over from the first change.
    saveAction->setEnabled(false);

    tableList = controls::fixedList(QStringLiteral("Combo1"), {});
    tableList->setMinimumContentsLength(24);
    tablesLabel = addRow(QStringLiteral("Tables"), tableList);
    tablesLabel->setObjectName(QStringLiteral("Label1"));
    selectionList =
        controls::fixedList(QStringLiteral("Combo2"),
                            {QStringLiteral("Rows"), QStringLiteral("Columns"), QStringLiteral("Indexes")});
    selectionLabel = addBeside(QStringLiteral("Selection Type"), selectionList);
    selectionLabel->setObjectName(QStringLiteral("Label3"));

    queryBox = controls::textBox(QStringLiteral("Text1"));
    queryLabel = controls::label(QStringLiteral("Label2"), QStringLiteral("Query Window"));
    queryLabel->setBuddy(queryBox);
    auto* queryRow = new QWidget;
    auto* queryLayout = new QHBoxLayout(queryRow);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    queryLayout->addWidget(queryLabel);
    queryLayout->addWidget(queryBox, 1);
    addWide(queryRow);  // the query box takes the whole width

    resultGrid = controls::gridView(QStringLiteral("Grid1"));
    resultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultGrid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWide(resultGrid);
    rowCountLabel = controls::label(QStringLiteral("RowCount"), {});
    addWide(rowCountLabel);
    readerNotice = controls::label(QStringLiteral("ReaderNotice"), {});
    readerNotice->setWordWrap(true);
    // Hidden until openReader() has a refusal to show.
    readerNotice->setVisible(false);
    addWide(readerNotice);

    printButton = addButton(QStringLiteral("Command2"), QStringLiteral("Print"));
    exitButton = addButton(QStringLiteral("Command1"), {});
    exitButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // The button has an icon and no text, so the tooltip is its only wording.
    exitButton->setToolTip(QStringLiteral("Exit"));
    setEscapeButton(exitButton);

    capitalsAsTyped(queryBox);
    enterMovesOn({queryBox});

    // Connected to activated, which only a user's pick fires, so openReader() can refill the list
    // and reset its index without starting a read.
    connect(tableList, &QComboBox::activated, this, [this] { showTable(); });
    connect(selectionList, &QComboBox::activated, this, [this] { showTable(); });
    connect(queryBox, &QLineEdit::textChanged, this, [this] { queryEdited(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitWindow(); });
    connect(printButton, &QPushButton::clicked, this, [this] { printGrid(); });
    connect(newAction, &QAction::triggered, this, [this] { newQuery(); });
    connect(openAction, &QAction::triggered, this, [this] { openQuery(); });
    connect(saveAction, &QAction::triggered, this, [this] { saveQuery(); });
    connect(runAction, &QAction::triggered, this, [this] { runQuery(); });
    connect(exitAction, &QAction::triggered, this, [this] { exitWindow(); });
    resize(900, 600);
}

// Can run again on a window already used: it forgets the query's name, drops the old runner and
// takes a fresh login and table list. The text in the query box is left alone.
void QueryBuilderWindow::openReader() {
    saved_ = false;
    stored_ = false;
    name_.clear();
    controls::choose(selectionList, QStringLiteral("Rows"));
    // startRead() reuses an existing runner, which was made with the earlier login; dropping it
    // makes the next read start with the new one.
    closeReader();
    core::ReaderLogin login;
    QList<core::SchemaTable> tables;
    // The work fills locals, and the members change only after it has returned, so a throw from
    // here leaves login_ and tables_ as they were. It captures those locals by reference and must
    // therefore be finished when this call returns.
    runOpeningRead([&](db::Database& db) {
        core::AppSettings local(settingsFile_);
        login = core::prepareReader(db, local, limits_);
        // The list is read here once; the reads that follow run on the window's thread of reads.
        const std::unique_ptr<db::Database> reader = core::openReader(db, login, limits_);
        tables = core::browsableTables(*reader);
        return core::Outcome();
    });
    login_ = std::move(login);
    tables_ = std::move(tables);
    // A refusal does not stop the window from opening: tables can still be browsed, while
    // runQuery() turns typed queries down with this same text.
    readerNotice->setText(login_.refusal);
    readerNotice->setVisible(!login_.refusal.isEmpty());
    opened_ = true;
    tableList->clear();
    for (const core::SchemaTable& table : tables_) tableList->addItem(table.shown);
    // Qt selects the first entry added to an empty list; -1 takes that back, so showTable() does
    // nothing until the user picks a table.
    tableList->setCurrentIndex(-1);
}

// Leaves runner_ null, which makes a second call harmless and tells startRead() to make a new
// runner.
void QueryBuilderWindow::closeReader() {
    // Deleted once the events of its last read have been handled (the window may close from its end).
    if (runner_ != nullptr) runner_.release()->deleteLater();
}

// The base class goes first because it may refuse the close; the event is then not accepted and
// the reader stays for the window that remains open.
void QueryBuilderWindow::closeEvent(QCloseEvent* event) {
    Form::closeEvent(event);
    // The reading session ends with the window; a window shown again opens a new one.
    if (event->isAccepted()) closeReader();
}

// Runs one read on the runner and shows its result when it ends. A request is dropped without a
// message while the reader is not opened or another job is running; the caller gets no sign of it.
void QueryBuilderWindow::startRead(Read read, core::ReadFailure failure) {
    if (!opened_ || isRunningJob()) return;
    if (runner_ == nullptr) {
        runner_ = std::make_unique<core::JobThread>(login_.settings);
        runner_->setUsesProgramGuard(false);
    }
    // Carries the rows from the work function to the finishing one. Both hold a share, so it lives
    // until the later of them is gone, whatever becomes of this call's locals.
    auto typed = std::make_shared<core::TypedQuery>();
    // Copied so that the work does not reach into the window's members from the other thread.
    const core::QueryLimits limits = limits_;
    // Kept before the label changes to "Running...", so that a read without a result can put the
    // old row count back beside the old rows.
    const QString shown = rowCountLabel->text();
    const bool started = runJobOn(
        *runner_,
        [typed, read = std::move(read), limits, failure](db::Database& reader, core::Progress& progress) {
            // The limits carry a check on the job's own progress, so a cancel can stop the read
            // midway. It refers to progress and is valid only while this job runs.
            const db::ReadLimits bounds = limits.readLimits([&progress] { return progress.isCancelled(); });
            *typed = core::readCaught([&] { return read(reader, bounds); }, failure);
            // The job reports just the outcome; the rows stay in typed for the finishing step.
            return typed->outcome;
        },
        [this, typed, shown](const core::Outcome&) {
            // Enabled again whether or not there is a result, so a failed read does not leave the
            // window locked.
            runAction->setEnabled(true);
            tableList->setEnabled(true);
            selectionList->setEnabled(true);
            if (typed->result)
                showResult(*typed->result);
            else
                rowCountLabel->setText(shown);
        });
    if (!started) return;
    // Done only for a job that really started, as its end is what undoes this. The finishing step
    // must run after this function returns: if it ran earlier, these lines would lock the controls
    // with nothing left to free them.
    runAction->setEnabled(false);
    tableList->setEnabled(false);
    selectionList->setEnabled(false);
    rowCountLabel->setText(QStringLiteral("Running..."));
}

void QueryBuilderWindow::showTable() {
    const int chosen = tableList->currentIndex();
    const QString selection = controls::chosen(selectionList);
    // tables_ has the order of the list entries, so the chosen index serves both; -1 means that no
    // table is chosen.
    if (chosen < 0 || chosen >= tables_.size() || selection.isEmpty() || !opened_) return;
    const core::Selection what = selection == QLatin1String("Columns")   ? core::Selection::Columns
                                 : selection == QLatin1String("Indexes") ? core::Selection::Indexes
                                                                         : core::Selection::Rows;
    // The table is copied into the function, since the read goes on after this method returns and
    // openReader() may replace tables_ meanwhile.
    startRead(
        [table = tables_[chosen], what](db::Database& reader, const db::ReadLimits& limits) {
            return core::browseTable(reader, table, what, limits);
        },
        core::ReadFailure::Error);
}

void QueryBuilderWindow::sortByHeader() {
    resultGrid->setSortable(true);
}

void QueryBuilderWindow::showResult(const core::QueryResult& result) {
    fillGrid(*resultGrid->grid(), result);
    sortByHeader();
    const int count = result.rowCount();
    // The size limit is tested first, so its wording wins when both flags are set. With 1200 rows
    // and a limit of 20 MB the label says that the first 1200 rows are shown and names the 20 MB;
    // the row limit is mentioned only when cut alone is set.
    if (result.cutBySize)
        rowCountLabel->setText(
            QStringLiteral("The first %1 rows are shown: the result was cut at the size limit "
                           "of %2 MB.")
                .arg(count)
                .arg(limits_.sizeLimitMegabytes));
    else
        rowCountLabel->setText(
            result.cut ? QStringLiteral("The first %1 rows are shown: the query gives more than the "
                                        "row limit of %2.")
                             .arg(count)
                             .arg(limits_.rowLimit)
                       : QStringLiteral("%1 rows").arg(count));
}

// Also runs inside clear() and setText() when they change the text, so code that sets the flags
// does so after those calls.
void QueryBuilderWindow::queryEdited() {
    saveAction->setEnabled(!queryBox->text().isEmpty());
    saved_ = false;
}

void QueryBuilderWindow::printGrid() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    gridexport::printGrid(*resultGrid->grid(), &printer, windowTitle());
}

// Two of the refusals empty the box, which disables Save through queryEdited(); a missing
// expression keeps the text for the user to finish.
void QueryBuilderWindow::runQuery() {
    const QString text = queryBox->text();
    switch (core::checkQuery(text)) {
        case core::QueryCheck::Empty:
            return;
        case core::QueryCheck::NotAQuery:
            msg::show(QStringLiteral("Only Queris Are Allowed"), QStringLiteral("Error"), msg::Icon::Warning);
            queryBox->clear();
            return;
        case core::QueryCheck::MissingExpression:
            msg::show(QStringLiteral("Missing Expression!"), QStringLiteral("Error"), msg::Icon::Information);
            return;
        case core::QueryCheck::NoSuchTable:
            msg::show(QStringLiteral("Table or View does not Exist!"), QStringLiteral("Error"),
                      msg::Icon::Information);
            queryBox->clear();
            return;
        case core::QueryCheck::Allowed:
            break;
    }
    // Comes after the text checks, so a faulty text is reported as such even when typed queries
    // are refused altogether.
    if (!login_.refusal.isEmpty()) {
        msg::show(login_.refusal, QStringLiteral("Error"), msg::Icon::Information);
        return;
    }
    // A refused query is told in the database's own words; the grid keeps what it showed. The
    // reading role is checked again before each query.
    startRead(
        [text, role = login_.role](db::Database& reader, const db::ReadLimits& limits) {
            return core::readTypedQuery(reader, role, text, limits);
        },
        core::ReadFailure::DatabaseWords);
}

// Works in three steps: look whether the name exists, ask if needed, then write. It returns true
// only after the write has succeeded; a cancel, a declined replacement or a failed step gives
// false.
bool QueryBuilderWindow::save() {
    if (name_.isEmpty()) {
        const QString name = askName(this, QStringLiteral("Enter Query Name"), QStringLiteral("Save Query"),
                                     QStringLiteral("query1"))
                                 .value_or(QString());
        if (name.isEmpty()) {
            msg::show(QStringLiteral("Unable to save Query"), QStringLiteral("Error"),
                      msg::Icon::Information);
            return false;
        }
        const int longest = core::SavedQueries::nameLength();
        // A name of exactly the longest length is accepted. A refused one does not reach name_, so
        // the next save asks again.
        if (name.size() > longest) {
            msg::show(QStringLiteral("A query name can have at most %1 characters.").arg(longest),
                      QStringLiteral("Validate"), msg::Icon::Information);
            return false;
        }
        name_ = name;
    }
    const QString text = queryBox->text();
    bool exists = false;
    // The work sets exists through a reference, and the question below depends on it, so this call
    // has to be complete before the method goes on.
    if (!runRead([&](db::Database& db) {
            exists = core::SavedQueries(db).exists(name_);
            return core::Outcome();
        }))
        return false;
    // Asked with no work running: the busy pointer is not up while the user answers.
    if (exists && !stored_ &&
        !msg::confirm(QStringLiteral("Query: %1 already exist! Do you want to replace?").arg(name_),
                      QStringLiteral("Confirm")))
        return false;
    // Despite its name, runRead() carries a write here: the row is replaced or inserted according
    // to the earlier look-up.
    if (!runRead([&](db::Database& db) {
            core::SavedQueries store(db);
            if (exists)
                store.replace(name_, text);
            else
                store.insert(name_, text);
            return core::Outcome();
        }))
        return false;
    // From now on the name counts as this query's own: saving again after an edit replaces the row
    // without asking.
    saved_ = true;
    stored_ = true;
    return true;
}

// Save is disabled for an empty box, but a direct call can still come here, so the text is tested
// again.
void QueryBuilderWindow::saveQuery() {
    if (queryBox->text().isEmpty()) return;
    save();
}

void QueryBuilderWindow::newQuery() {
    // An empty box or one unchanged since its last save is dropped without a question.
    if (!saved_ && !queryBox->text().isEmpty() &&
        msg::confirm(QStringLiteral("Do you want to save current query?"), QStringLiteral("Confirm")))
        save();
    queryBox->clear();
    // Clearing an empty box fires no textChanged, so the flag is reset here as well.
    saved_ = false;
    stored_ = false;
    name_.clear();
}

void QueryBuilderWindow::openQuery() {
    // A cancelled lookup changes nothing here.
    const std::optional<core::PickedRow> query = showLookup(database(), core::savedQueryLookup(), this);
    if (!query) return;
    // Changing the text runs queryEdited() before this call returns, which enables Save unless the
    // query is empty.
    queryBox->setText(query->text(core::SavedQueryLookupColumn::Query));
    saved_ = false;
    if (const QString name = query->text(core::SavedQueryLookupColumn::Name); !name.isEmpty()) {
        // Name and flag belong together: save() then skips both the name box and the question
        // about replacing.
        name_ = name;
        stored_ = true;
    }
}

// close() goes through closeEvent(), so leaving by the button or the menu ends the reading session
// just as the close box does.
void QueryBuilderWindow::exitWindow() {
    close();
}

}  // namespace ui
