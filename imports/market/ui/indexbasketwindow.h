#pragma once

#include <QString>
#include <QUrl>

#include "core/ui/editorwindow.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace ui {
class GridView;
}

namespace market {

// "Index List": the basket of the index chosen (sysadm.crossmargin) in a grid of symbols and
// units. Choosing an index lists its basket, dropping the grid's edits; Save replaces the
// basket by the grid's rows in one transaction. The label under the grid opens the clearing
// corporation's cross-margin list in the browser for the desk to read. Esc presses Exit.
class IndexBasketWindow final : public ui::EditorWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::IndexList";
    enum Column { Symbol = 0, Units = 1, Key = 2 };

    explicit IndexBasketWindow(db::Database& db, QWidget* parent = nullptr);

    // Lists the basket of the index chosen.
    void showBasket();
    void addBasketRow();
    // Removes the current row; the rows below move up. Nothing is written until Save.
    void removeBasketRow();
    void saveBasketRows();
    // Opens the cross-margin list (an https address from the settings) in the browser.
    void openCrossMarginList();
    // The address the label opens.
    QUrl crossMarginListUrl() const;

    QLabel* indexLabel = nullptr;         // Label1
    QComboBox* indexList = nullptr;       // Combo1
    ui::GridView* basketGrid = nullptr;   // Grid1
    QPushButton* addRowButton = nullptr;  // Command1, "+"
    QPushButton* removeButton = nullptr;  // Command2, "-"
    QPushButton* saveButton = nullptr;    // Command3
    QPushButton* exitButton = nullptr;    // Command4
    QLabel* crossMarginLink = nullptr;    // Label2

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Store final : public ui::EditorStore {
    public:
        explicit Store(IndexBasketWindow& window) : window_(window) {}
        void takeControls() override;
        QList<QVariantList> read(db::Database& db) override;
        void insert(db::Database&, const ui::GridRecord&) override {}
        void update(db::Database&, const ui::GridRecord&) override {}
        void remove(db::Database&, const ui::GridRecord&) override {}

    private:
        IndexBasketWindow& window_;
        QString index_;
    };

    Store store_{*this};
};

}  // namespace market
