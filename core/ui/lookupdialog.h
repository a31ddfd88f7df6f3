#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/db/database.h"
#include "core/lookups.h"
#include "core/ui/form.h"
#include "core/ui/gridview.h"

namespace ui {

// A lookup window: the user narrows a master table's list by typing the first characters of a
// name or code and picks a row with a double-click (or Enter in the grid, where the lookup says
// so); the pick goes into the program-wide results (core/globals.h) and the window closes.
// Command1 (Esc) closes it without a pick. The definition (core/lookups.h) gives the caption,
// the list and the results; callers show it modally with showLookup<W>().
//
// The whole row is selected, so a pick always takes the row's first column as its current one.
class LookupDialog : public Form {
    Q_OBJECT
public:
    LookupDialog(db::Database& db, core::LookupDefinition definition, QWidget* parent = nullptr);

    // Opening: the whole list. Throws db::DbError.
    void Form_Load();
    // The search box changed: the list of the rows that begin with its text. A database error is
    // shown and the list stays.
    void Text1_Change();
    // Picks a data row of the grid: the results are set and the window closes. No such row:
    // nothing happens and the window stays open.
    void pickRow(int row);
    // Closes the window without a pick.
    void Command1_Click();

    bool wasPicked() const { return picked_; }
    const core::LookupDefinition& definition() const { return lookup_; }
    GridView* listGrid() const { return grid_; }

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;

signals:
    // A row was picked (the results hold it); the window is closing.
    void rowPicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(const QList<QVariantList>& rows);

    core::LookupDefinition lookup_;
    GridView* grid_ = nullptr;
    bool picked_ = false;
    bool closed_ = false;
};

// Shows the lookup modally and returns once it has closed: true when a row was picked. A
// database error while it opens is shown, and it does not open (false).
bool showLookup(LookupDialog* lookup);

template <typename W>
bool showLookup(db::Database& db, QWidget* parent = nullptr) {
    return showLookup(new W(db, parent));
}

// The lookups. Their results: functions::clienthelp, symbolhelp, conthelp, queryhelp, inshelp
// and BRHELP (core/globals.h); conthelp's inputs are read when it opens.

class clienthelp : public LookupDialog {
    Q_OBJECT
public:
    explicit clienthelp(db::Database& db, QWidget* parent = nullptr);
    GridView* const DataGrid1;
};

class symbolhelp : public LookupDialog {
    Q_OBJECT
public:
    explicit symbolhelp(db::Database& db, QWidget* parent = nullptr);
    GridView* const Grid1;
};

class conthelp : public LookupDialog {
    Q_OBJECT
public:
    explicit conthelp(db::Database& db, QWidget* parent = nullptr);
    GridView* const DataGrid1;
};

class queryhelp : public LookupDialog {
    Q_OBJECT
public:
    explicit queryhelp(db::Database& db, QWidget* parent = nullptr);
    GridView* const DataGrid1;
};

class inshelp : public LookupDialog {
    Q_OBJECT
public:
    explicit inshelp(db::Database& db, QWidget* parent = nullptr);
    GridView* const DataGrid1;
};

class BRHELP : public LookupDialog {
    Q_OBJECT
public:
    explicit BRHELP(db::Database& db, QWidget* parent = nullptr);
    GridView* const Grid1;
};

}  // namespace ui
