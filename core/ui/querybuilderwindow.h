#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>

#include "core/db/database.h"
#include "core/jobrunner.h"
#include "core/querybuilder.h"
#include "core/ui/form.h"
#include "core/ui/gridview.h"

namespace ui {

// "Query Builder": browses the SYSADM tables (rows, columns or indexes of the table chosen),
// runs a typed SELECT and keeps named queries in sysadm.querytable. Typed queries and browsing
// run as jobs on a thread of the window's own, on a read-only connection (on PostgreSQL under the
// reading role, core::prepareReader), within the time, row and size limits of the site's
// settings: the window stays responsive, one read runs at a time, and closing the window stops
// the read and closes the connection. Where the desk has no reading role fit for typed queries
// (core::ReaderLogin::refusal), the window says why and refuses them, and browses the tables on
// the desk's own login, read-only. The saved queries are written on the program's connection.
class QueryBuilderWindow : public Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "ui::QueryBuilderWindow";

    // The limits from the local settings file.
    explicit QueryBuilderWindow(db::Database& db, QWidget* parent = nullptr);
    QueryBuilderWindow(db::Database& db, const core::QueryLimits& limits, QWidget* parent = nullptr);
    // `settingsFile`: the local settings file that keeps the reading role's password.
    QueryBuilderWindow(db::Database& db, const core::QueryLimits& limits, const QString& settingsFile,
                       QWidget* parent = nullptr);
    ~QueryBuilderWindow() override;

    // Opening: the reading login, the list of tables and the thread the reads run on. Throws
    // db::DbError.
    void openReader();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &QueryBuilderWindow::openReader;

    // Shows the chosen table's rows, columns or indexes, when both lists have a choice.
    void showTable();
    // Shows a result in a grid: a column per result column, of its kind, and its rows.
    static void fillGrid(GridModel& grid, const core::QueryResult& result);

    // A click on a column heading sorts the grid by that column.
    void sortByHeader();

    void queryEdited();
    void exitWindow();  // Exit
    void printGrid();   // Print
    void newQuery();
    void openQuery();
    void saveQuery();
    void runQuery();

    // The query in the box: its name (empty while it has none), whether it was opened from or
    // saved to the saved queries under that name, and whether the box is unchanged since.
    const QString& queryName() const { return name_; }
    bool isStored() const { return stored_; }
    bool isSaved() const { return saved_; }
    // The login the reads run under.
    const core::ReaderLogin& readerLogin() const { return login_; }
    // The runner of the window's reads (none before the first read and once the window is closed).
    core::JobRunner* readRunner() const { return runner_.get(); }

    // Answers in place of the input box (tests): parent, prompt, title and default text give the
    // answer, nothing for a cancelled box. An empty function restores the box.
    using NameAsker = std::function<std::optional<QString>(QWidget* parent, const QString& prompt,
                                                           const QString& title, const QString& suggested)>;
    static void setNameAsker(NameAsker asker);

    QLabel* tablesLabel = nullptr;
    QComboBox* tableList = nullptr;  // Tables
    QLabel* selectionLabel = nullptr;
    QComboBox* selectionList = nullptr;  // Selection Type
    QLabel* queryLabel = nullptr;
    QLineEdit* queryBox = nullptr;  // Query Window
    GridView* resultGrid = nullptr;
    QLabel* rowCountLabel = nullptr;     // rows shown, and whether a limit cut the result
    QLabel* readerNotice = nullptr;      // why typed queries are refused, when they are
    QPushButton* printButton = nullptr;  // Print
    QPushButton* exitButton = nullptr;   // Exit
    QMenu* queryMenu = nullptr;
    QAction* newAction = nullptr;
    QAction* openAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* runAction = nullptr;
    QAction* exitAction = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // Ends the thread of reads and its connection.
    void closeReader();
    void showResult(const core::QueryResult& result);
    // Starts a read on the window's thread of reads; its result is shown when it has ended, a
    // failure told in one message.
    using Read = std::function<core::QueryResult(db::Database& reader, const db::ReadLimits& limits)>;
    void startRead(Read read, core::ReadFailure failure);
    // Save: false when nothing was saved.
    bool save();

    core::QueryLimits limits_;
    QString settingsFile_;
    core::ReaderLogin login_;
    bool opened_ = false;
    std::unique_ptr<core::JobThread> runner_;
    QList<core::SchemaTable> tables_;
    QString name_;
    bool stored_ = false;
    bool saved_ = false;
};

}  // namespace ui
