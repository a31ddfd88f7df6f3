#pragma once

#include <QString>

#include "core/db/database.h"
#include "core/ui/editorwindow.h"
#include "trades/brokerageslabs.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class GridView;
}

namespace trades {

// "Client Brokerage Slabs": the slabs of one code, brokerage type and exchange in a grid whose
// last row is always an empty entry row. The user types new slabs, edits stored ones, marks rows
// for deletion with Ctrl+Delete ("x" in the hidden mark column) and saves them all at once after
// a question; the grid is then read again, so saved rows carry their ROW_ID.
class BrokerageSlabsWindow final : public ui::EditorWindow {
    Q_OBJECT
public:
    // The grid's hidden columns beside the slab's own (SlabColumn).
    static constexpr int kMarkColumn = 0;
    static constexpr int kRowIdColumn = 8;

    explicit BrokerageSlabsWindow(db::Database& db, QWidget* parent = nullptr);

    // Lists the slabs of the code, type and exchange, then an empty entry row; an empty code
    // lists nothing.
    void showSlabs();
    // Checks the code when the code box is left: a known client's name is shown with the slabs;
    // an unknown code under "Client Id" is refused ("Invalid Client Code").
    void checkCode();
    // Checks every row, asks "Save These Entries?" and saves them in one transaction; Cancel
    // leaves the grid and the table as they were.
    void saveSlabRows();
    // Ctrl+Delete: puts the "x" mark on the current row or takes it off.
    void toggleMark();

    QString typeCode() const { return typeCode_; }

    QRadioButton* clientIdOption = nullptr;  // Option1
    QRadioButton* slabIdOption = nullptr;    // Option2
    QRadioButton* commonOption = nullptr;    // Option3
    QComboBox* exchangeList = nullptr;       // Combo4
    QLineEdit* codeBox = nullptr;            // Text1
    QLineEdit* nameBox = nullptr;            // Text2
    QComboBox* typeList = nullptr;           // Combo1
    QComboBox* sideList = nullptr;           // Combo2
    QComboBox* instrumentBox = nullptr;      // Combo3
    QLineEdit* symbolBox = nullptr;          // Text3
    ui::GridView* slabGrid = nullptr;        // Grid1
    QPushButton* saveButton = nullptr;       // Command6
    QPushButton* exitButton = nullptr;       // Command3

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void typeChosen();
    void cellLeft(int row, int column);
    SlabOwner owner() const;

    // The grid's rows for the store of the editor kind: reading only, the save is saveSlabs.
    class Store final : public ui::EditorStore {
    public:
        explicit Store(BrokerageSlabsWindow& window) : window_(window) {}
        void takeControls() override { owner_ = window_.owner(); }
        void showFound() override;
        QList<QVariantList> read(db::Database& db) override;
        void insert(db::Database&, const ui::GridRecord&) override {}
        void update(db::Database&, const ui::GridRecord&) override {}
        void remove(db::Database&, const ui::GridRecord&) override {}

    private:
        BrokerageSlabsWindow& window_;
        SlabOwner owner_;
        QString firstSideFlag_;  // of the slabs read last
    };

    Store store_{*this};
    QString typeCode_ = QStringLiteral("NN");
    bool movingBack_ = false;
};

}  // namespace trades
