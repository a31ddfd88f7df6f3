#pragma once

#include <QDate>
#include <QList>

#include "core/ui/form.h"
#include "positions/netpos/openpositions.h"

class QDateEdit;
class QPushButton;

namespace ui {
class GridView;
class StatusLabel;
}  // namespace ui

namespace positions {

// "Open Position Only": the brought-forward positions of the picked trade date by symbol and
// expiry (positions/netpos/openpositions.h). A double-click or Enter on a symbol (the first
// column) lists its clients and user ids; on a client row, the symbol's user ids over every
// status of the day; the user-id list goes no further. Show starts again from the symbols. Esc
// presses Exit. A list that comes out empty says why in the line under the grid. Nothing in the
// program opens it.
class OpenPositionWindow final : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::Open_Pos";

    enum class List { Symbols, Clients, UserIds };

    explicit OpenPositionWindow(db::Database& db, QWidget* parent = nullptr);

    QDateEdit* tradeDatePicker = nullptr;  // "Trade Date", today at opening
    QPushButton* showButton = nullptr;     // "&Show"
    QPushButton* exitButton = nullptr;     // "&Exit"
    ui::GridView* positionGrid = nullptr;
    ui::StatusLabel* emptyResultLine = nullptr;  // why the list is empty; hidden otherwise

    List list() const { return list_; }

public slots:
    void showSymbols();
    // The drill-down from the grid's row (only from its first column).
    void drillDown(int row, int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(List list, const QList<OpenPosition>& positions, const QString& whyEmpty);

    List list_ = List::Symbols;
    QList<OpenPosition> shown_;
};

}  // namespace positions
