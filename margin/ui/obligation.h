#pragma once

#include "core/ui/reportwindow.h"

class QLineEdit;

namespace margin {

// "Obligation Report": each client's obligation from the live margin table, as a grid and as
// the report " Client Obligation Report ". The client box (`Text1`, "Selective
// Client") picks one client (empty:
// all).
class Obligation : public ui::ReportWindow {
    Q_OBJECT
public:
    explicit Obligation(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* clientBox = nullptr;

    // Opening step: a new window opens with its grid filled (Show).
    void Form_Load() { showRows(); }

protected:
    QList<ui::GridColumn> gridColumns() const override;
    ReportRead reportRead() override;
};

}  // namespace margin
