#pragma once

#include "core/ui/importwindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace market {

// "Contract Master Import": the commodity futures of an NCDEX or MCX contract file added to
// sysadm.cocontracts (imports/market/commoditycontractimport.h). Nothing in the program opens
// it. Esc presses Exit.
class CommodityContractImportWindow final : public ui::ImportWindow {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "market::contimp";

    explicit CommodityContractImportWindow(db::Database& db, QWidget* parent = nullptr);

    QComboBox* exchangeList = nullptr;     // "Exchange": "NCDEX" or "MCX"
    QLineEdit* businessDateBox = nullptr;  // "Business Date", checked on leaving
    QLineEdit* fileBox = nullptr;          // "File"
    QToolButton* browseButton = nullptr;
    QLabel* recordsLabel = nullptr;  // "Records": the contracts this import added
    QPushButton* importButton = nullptr;
    QPushButton* exitButton = nullptr;

public slots:
    // The open-file dialog (no title, no filter); its answer goes into the file box, empty when
    // it was cancelled.
    void browseFile();
    // Nothing without a business date; else the import of the exchange chosen ("NCDEX" exactly,
    // any other text MCX).
    void importFile();
};

}  // namespace market
