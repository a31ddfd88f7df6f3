#pragma once

#include <QString>
#include <QStringList>

#include "core/ui/editorwindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ui {
class GridView;
}

namespace market {

// "Exposure Margin Percentage  Entry/Edit": the rows of SYSADM.FOMTMPER whose instrument begins
// with the symbol typed, in a grid the desk edits. Delete Row takes a row off the grid and, for
// a stored row, queues its ROW_ID in the hidden list until Save; listing again (a change of the
// symbol) drops the grid's edits but keeps the queue. Save writes the grid and the queue in one
// transaction and lists again. No key is bound to Save or Exit: the keys stand in the captions.
class ExposurePercentageWindow final : public ui::EditorWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::ExpoMgnPer";

    explicit ExposurePercentageWindow(db::Database& db, QWidget* parent = nullptr);

    // Lists the rows of the symbol typed (every row without one).
    void showPercentages();
    // Appends an empty row and puts the cursor into its Instrument cell.
    void addPercentageRow();
    // Takes the current row off the grid, queueing a stored row's ROW_ID for deletion.
    void deletePercentageRow();
    // Saves the grid and the queued deletions, then lists again.
    void savePercentageRows();
    // The ROW_IDs queued for deletion, in the order queued.
    QStringList queuedDeletes() const;

    QLineEdit* symbolBox = nullptr;       // Text1, "Symbol"
    ui::GridView* percentGrid = nullptr;  // Grid1
    QComboBox* deletedRowIds = nullptr;   // Combo1, hidden: the queued ROW_IDs
    QPushButton* addRowButton = nullptr;  // Command3
    QPushButton* deleteButton = nullptr;  // Command4
    QPushButton* saveButton = nullptr;    // Command1
    QPushButton* exitButton = nullptr;    // Command2

private:
    // The stored rows for the editor kind; the window saves through its own Save.
    class Store final : public ui::EditorStore {
    public:
        explicit Store(ExposurePercentageWindow& window) : window_(window) {}
        void takeControls() override;
        QList<QVariantList> read(db::Database& db) override;
        void insert(db::Database&, const ui::GridRecord&) override {}
        void update(db::Database&, const ui::GridRecord&) override {}
        void remove(db::Database&, const ui::GridRecord&) override {}

    private:
        ExposurePercentageWindow& window_;
        QString symbol_;
    };

    Store store_{*this};
};

}  // namespace market
