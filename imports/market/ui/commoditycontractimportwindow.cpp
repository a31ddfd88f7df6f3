/*
 * Builds the commodity contract form and starts its import. importFile() checks the date, packs
 * the exchange, date and file name into a commodity::ContractRequest and hands it to runImport(),
 * whose job calls commodity::importContracts(). The job works from that copy and not from the
 * boxes.
 */
#include "imports/market/ui/commoditycontractimportwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/dates.h"
#include "core/ui/controls.h"
#include "imports/market/commoditycontractimport.h"

namespace market {

CommodityContractImportWindow::CommodityContractImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Contract Master Import"), parent) {
    setObjectName(QStringLiteral("contimp"));
    exchangeList =
        controls::fixedList(QStringLiteral("Combo1"), {QStringLiteral("NCDEX"), QStringLiteral("MCX")});
    // Being editable, the list can hold text that is neither of its two entries, so importFile()
    // has to map free text. The comparison there is case-sensitive: "NCDEX" gives Ncdex, while
    // "ncdex" gives Mcx.
    exchangeList->setEditable(true);
    exchangeList->setCurrentText(QStringLiteral("NCDEX"));
    addRow(QStringLiteral("Exchange"), exchangeList);
    businessDateBox = addDateBox(QStringLiteral("Business Date"), QStringLiteral("Text1"));
    fileBox = addFileBox(QStringLiteral("File"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command1"), QString(), QString());
    recordsLabel = addCounter(QStringLiteral("Text3"));
    importButton = addImportButton(QStringLiteral("&Import"), QStringLiteral("Command2"));
    exitButton = addExitButton(QStringLiteral("Command3"), QStringLiteral("&Exit"));

    connect(browseButton, &QToolButton::clicked, this, &CommodityContractImportWindow::browseFile);
    connect(importButton, &QPushButton::clicked, this, &CommodityContractImportWindow::importFile);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
}

void CommodityContractImportWindow::browseFile() {
    browseForFile();
}

void CommodityContractImportWindow::importFile() {
    // An empty date ends the call silently, before checkDateBeforeImport() is asked.
    if (isImporting() || businessDateBox->text().isEmpty()) return;
    if (!checkDateBeforeImport()) return;
    commodity::ContractRequest request;
    request.exchange = exchangeList->currentText() == QLatin1String("NCDEX") ? commodity::Exchange::Ncdex
                                                                             : commodity::Exchange::Mcx;
    // Converted only after the check has accepted the text.
    request.businessDate = dates::fromText(businessDateBox->text());
    request.fileName = fileBox->text();
    // The request is captured by value because it is a local and the job may outlast this call.
    runImport([request](db::Database& db, core::Progress& progress) {
        return commodity::importContracts(db, request, progress);
    });
}

}  // namespace market
