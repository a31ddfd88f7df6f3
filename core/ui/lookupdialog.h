#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <optional>

#include "core/db/database.h"
#include "core/lookups.h"
#include "core/ui/form.h"
#include "core/ui/gridview.h"

namespace ui {

// A lookup window: the user narrows a master table's list by typing the first characters of a
// name or code and picks a row with a double-click or with Enter in the grid; the window keeps
// the picked row and closes. The close button (Esc) closes it without a
// pick. The definition (core/lookups.h: clientLookup() and the others) gives its object name,
// caption and list; callers show it modally with showLookup(), which hands them the picked row:
//
//     if (const std::optional<core::PickedRow> client = ui::showLookup(database(), core::clientLookup(),
//     this))
//         clientBox->setText(client->text(core::ClientLookupColumn::Code));
//
// The whole row is selected, so a pick always takes the row's first column as its current one.
class LookupDialog : public Form {
    Q_OBJECT
public:
    LookupDialog(db::Database& db, core::LookupDefinition definition, QWidget* parent = nullptr);

    // Opening: the whole list, read as the kit's runRead reads. A list from a back-office table
    // that is empty says so under the grid (emptySourceLabel). False after the read's "Error"
    // message.
    bool load();
    // The search box changed: the list of the rows that begin with its text. A database error is
    // shown and the list stays.
    void search();
    // Picks a data row of the grid: the window keeps it and closes. No such row: nothing happens
    // and the window stays open.
    void pickRow(int row);

    // The picked row; none while no row was picked.
    const std::optional<core::PickedRow>& picked() const { return picked_; }
    const core::LookupDefinition& definition() const { return lookup_; }
    // The list: "DataGrid1" or "Grid1", as the definition names it.
    GridView* listGrid() const { return grid_; }

    QLabel* searchLabel = nullptr;       // Label1
    QLineEdit* searchBox = nullptr;      // Text1
    QPushButton* closeButton = nullptr;  // Command1
    QLabel* emptySourceLabel = nullptr;  // hidden unless the list's back-office table is empty

signals:
    // A row was picked (picked() holds it); the window is closing.
    void rowPicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(core::LookupRows&& rows);

    core::LookupDefinition lookup_;
    GridView* grid_ = nullptr;
    std::optional<core::PickedRow> picked_;
};

// A lookup's rows as a grid's rows (text columns), their cells left where they are.
std::shared_ptr<const GridRowSource> lookupRowSource(core::LookupRows&& rows);

// Shows the lookup modally and returns once it has closed: the picked row, or none when it was
// closed without a pick. A database error while it opens is shown, and it does not open (none).
std::optional<core::PickedRow> showLookup(db::Database& db, core::LookupDefinition definition,
                                          QWidget* parent = nullptr);

}  // namespace ui
