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
#include "core/querybuilder.h"
#include "core/ui/form.h"
#include "core/ui/gridview.h"

namespace ui {

// "Query Builder": browses the SYSADM tables (rows, columns or indexes of the table chosen),
// runs a typed SELECT and keeps named queries in sysadm.querytable. Typed queries and browsing
// read on a read-only connection of the window's own, at most the row limit of the site's
// settings; the saved queries are written on the program's connection.
class querybld : public Form {
    Q_OBJECT
public:
    // The limits from the local settings file.
    explicit querybld(db::Database& db, QWidget* parent = nullptr);
    querybld(db::Database& db, const core::QueryLimits& limits, QWidget* parent = nullptr);
    ~querybld() override;

    // Opening: the read-only connection and the list of tables. Throws db::DbError.
    void Form_Load();

    // Shows the chosen table's rows, columns or indexes, when both lists have a choice.
    void tabledata();
    // A click on a column heading sorts the grid by that column.
    void Grid_sort();

    void Combo1_Click();
    void Combo2_Click();
    void Text1_Change();
    void Command1_Click();  // Exit
    void Command2_Click();  // Print
    void m_new_Click();
    void m_open_Click();
    void m_save_Click();
    void m_run_Click();
    void m_exit_Click();

    // The query in the box: its name (empty while it has none), whether it was opened from or
    // saved to the saved queries under that name, and whether the box is unchanged since.
    const QString& queryName() const { return name_; }
    bool isStored() const { return stored_; }
    bool isSaved() const { return saved_; }

    // Answers in place of the input box (tests): parent, prompt, title and default text give the
    // answer, nothing for a cancelled box. An empty function restores the box.
    using NameAsker = std::function<std::optional<QString>(QWidget* parent, const QString& prompt,
                                                           const QString& title, const QString& suggested)>;
    static void setNameAsker(NameAsker asker);

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;  // Tables
    QLabel* Label3 = nullptr;
    QComboBox* Combo2 = nullptr;  // Selection Type
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;  // Query Window
    GridView* Grid1 = nullptr;
    QLabel* RowCount = nullptr;       // rows shown, and whether the row limit cut the result
    QPushButton* Command2 = nullptr;  // Print
    QPushButton* Command1 = nullptr;  // Exit
    QMenu* m_query = nullptr;
    QAction* m_new = nullptr;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_run = nullptr;
    QAction* m_exit = nullptr;

private:
    void buildControls();
    void showResult(const core::QueryResult& result);
    // Save: false when nothing was saved.
    bool save();

    core::QueryLimits limits_;
    std::unique_ptr<db::Database> reader_;
    QList<core::SchemaTable> tables_;
    QString name_;
    bool stored_ = false;
    bool saved_ = false;
};

}  // namespace ui
