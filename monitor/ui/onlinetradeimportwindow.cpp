/*
 * Builds a form for importing a trade file and runs the import either from a button or when a
 * countdown falls due. loadSettings must run before the countdown means anything: it fills the
 * boxes, sets the interval and starts the one-second timer. From then on tick counts down and
 * calls proceed, the same method the button calls. proceed copies the boxes into a request, lets
 * the checks turn it down, and hands the rest to a job that calls importFile.
 */
#include "monitor/ui/onlinetradeimportwindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <memory>

#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/jobrunner.h"
#include "core/schema/backofficetables.h"
#include "core/ui/controls.h"
#include "core/ui/importsettingswindow.h"
#include "core/ui/statuslabel.h"

namespace monitor {

// Only lays out the controls and connects them. No query is made here and the timer is created
// stopped; both the first read and the first tick come from loadSettings.
OnlineTradeImportWindow::OnlineTradeImportWindow(db::Database& db, QWidget* parent)
    : ui::ImportWindow(db, QStringLiteral("Online Trade Import"), parent) {
    setObjectName(QStringLiteral("TrdImpOnline"));
    tradeDateBox = addDateBox(QStringLiteral("Trade Date"), QStringLiteral("Text1"));
    tradeFileBox = addFileBox(QStringLiteral("Trade File to Import"), QStringLiteral("Text2"));
    browseButton = addBrowseButton(QStringLiteral("Command1"), QString());
    browseButton->setToolTip(QStringLiteral("Click to Browse the file"));
    proCodeBox = controls::textBox(QStringLiteral("Text4"));
    addRow(QStringLiteral("Pro Code"), proCodeBox);
    exchangeCodeBox = controls::textBox(QStringLiteral("Text5"));
    addBeside(QStringLiteral("Exchange Code"), exchangeCodeBox);
    importBasisFrame = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Import Basis"));
    actualOption = controls::radio(QStringLiteral("Option1"), QStringLiteral("Actual"));
    shortOption = controls::radio(QStringLiteral("Option2"), QStringLiteral("Short"), true);
    // Adding both radio buttons to this layout makes the frame their common parent, and Qt keeps
    // sibling radio buttons exclusive. That is why request() needs to read only one of them.
    auto* basis = new QHBoxLayout(importBasisFrame);
    basis->addWidget(actualOption);
    basis->addWidget(shortOption);
    addRow(QString(), importBasisFrame);
    brokerageCheck =
        controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Calculate Brokerage"), true);
    addBeside(QString(), brokerageCheck);
    importedLabel = addCounter(QStringLiteral("Text3"), QStringLiteral("Imported Records"));
    importedLabel->clear();
    rejectedLabel = controls::label(QStringLiteral("Text6"), QString());
    rejectedLabel->setFrameShape(QFrame::Panel);
    rejectedLabel->setFrameShadow(QFrame::Sunken);
    addBeside(QStringLiteral("Rejected Records"), rejectedLabel);
    statusLabel = controls::statusLabel(QStringLiteral("Label8"));
    setJobStatus(statusLabel);
    addRow(QStringLiteral("Status"), statusLabel);
    countdownLabel = controls::label(QStringLiteral("Label11"), QString());
    addRow(QStringLiteral("Trade File will be imported in:"), countdownLabel);
    proceedButton = addImportButton(QStringLiteral("&Proceed"), QStringLiteral("Command2"));
    exitButton = addButton(QStringLiteral("Command3"), QStringLiteral("&Exit"));
    timerButton = addButton(QStringLiteral("Command4"), QStringLiteral("&Stop Timer"));
    settingsButton = addButton(QStringLiteral("Command5"), QStringLiteral("&Change Import Settings"));
    importTimer = new QTimer(this);
    importTimer->setObjectName(QStringLiteral("Timer1"));
    // 1000 ms, because tick takes one step of a countdown that is shown in seconds.
    importTimer->setInterval(1000);
    upperCase({proCodeBox});

    connect(browseButton, &QToolButton::clicked, this, &OnlineTradeImportWindow::browseFile);
    connect(proceedButton, &QPushButton::clicked, this, &OnlineTradeImportWindow::proceed);
    connect(exitButton, &QPushButton::clicked, this, &OnlineTradeImportWindow::exitWindow);
    connect(timerButton, &QPushButton::clicked, this, &OnlineTradeImportWindow::switchTimer);
    connect(settingsButton, &QPushButton::clicked, this, &OnlineTradeImportWindow::changeSettings);
    connect(importTimer, &QTimer::timeout, this, &OnlineTradeImportWindow::tick);
}

void OnlineTradeImportWindow::loadSettings() {
    tradeDateBox->setText(dates::toText(core::Clock::current().today()));
    // Both values start unset and are filled inside the read. Whatever the read does not reach
    // stays unset, so its box is left as it was.
    std::optional<QString> exchangeCode;
    std::optional<core::importsettings::Setting> trade;
    // The work fills this method's locals by reference and they are used straight after, so it has
    // to be over when the call returns. The controls are touched only after it, not inside it.
    runOpeningRead([&](db::Database& db) {
        db::Query para(db, QStringLiteral("SELECT FOCMID FROM sysadm.para"));
        para.exec();
        // A missing row and a NULL both leave the code unset, so the box is not overwritten with
        // an empty text.
        if (para.next() && !para.isNull(0)) exchangeCode = para.text(0);
        // The settings table is created on first use. This has to come before the read below,
        // which would otherwise query a table that is not there.
        const db::TableDef settings = schema::impfilesTable();
        if (!db::Catalogue(db).tableExists(settings.name, db::SchemaScope::Sysadm))
            db::SchemaEditor(db).createTable(settings);
        trade = core::importsettings::read(db, core::importsettings::kTrade);
        return core::Outcome();
    });
    if (exchangeCode) exchangeCodeBox->setText(*exchangeCode);
    if (trade) tradeFileBox->setText(trade->path);
    // The interval is asked for even when no trade setting was found, so the countdown and the
    // timer start in either case.
    countdown_ = ImportCountdown(ImportCountdown::intervalFor(trade));
    countdownLabel->setText(QString::number(countdown_.secondsLeft()));
    importTimer->start();
}

// Copies the boxes as they stand, without checking them; proceed has the request judged by
// OnlineTradeImport::refusal. An unticked "Short" stands for "Actual".
OnlineTradeImportRequest OnlineTradeImportWindow::request() const {
    OnlineTradeImportRequest request;
    request.tradeDate = tradeDateBox->text();
    request.tradeFile = tradeFileBox->text();
    request.proCode = proCodeBox->text();
    request.exchangeCode = exchangeCodeBox->text();
    request.shortBasis = shortOption->isChecked();
    request.calculateBrokerage = brokerageCheck->isChecked();
    return request;
}

// Ticks that fall in a job are dropped, not made up later: if an import takes 40 seconds, the
// label shows the same number throughout and goes on from there.
void OnlineTradeImportWindow::tick() {
    // An import running or waiting its turn holds the countdown, as it held the desk.
    if (isRunningJob() || isWaitingForJob()) return;
    runTimerTick([this] {
        const bool due = countdown_.tick();
        // The label is brought up to date before proceed is called, since proceed may stop to show
        // a message.
        countdownLabel->setText(QString::number(countdown_.secondsLeft()));
        if (due) proceed();
    });
}

void OnlineTradeImportWindow::browseFile() {
    QString folder;
    runRead([&](db::Database& db) {
        db::Query para(db, QStringLiteral("SELECT FOLDERS FROM sysadm.para"));
        para.exec();
        if (para.next()) folder = para.text(0);
        return core::Outcome();
    });
    const QString chosen = chooseFileToOpen(QString(), folder, QString());
    // An empty choice keeps the file already in the box.
    if (!chosen.isEmpty()) tradeFileBox->setText(chosen);
}

// Reached from the button as well as from tick, so it makes its own check that no job is running
// or waiting.
void OnlineTradeImportWindow::proceed() {
    if (isRunningJob() || isWaitingForJob()) return;
    // Copied once, so the refusal check and the job work on the same values even if the boxes are
    // edited in the meantime.
    const OnlineTradeImportRequest wanted = request();
    if (const std::optional<core::Outcome> refused = OnlineTradeImport::refusal(wanted)) {
        core::showMessages(*refused);
        return;
    }
    if (!checkDateBeforeImport()) return;
    statusLabel->clear();
    // Shared with the work below, which holds its own reference, so the result lives as long as
    // that work needs it and does not depend on this call's stack.
    auto counts = std::make_shared<TradeImportResult>();
    runJob(
        [this, wanted, counts](db::Database& db, core::Progress& progress) {
            *counts = importFile(db, wanted, progress);
            return counts->report;
        },
        [this](const core::Outcome&) {
            statusLabel->clear();
            importedLabel->clear();
            rejectedLabel->clear();
        });
}

// Makes a new importer for each run on the connection passed in, so no importer object is carried
// from one import to the next. A subclass can replace this step and still keep the checks in
// proceed.
TradeImportResult OnlineTradeImportWindow::importFile(db::Database& db,
                                                      const OnlineTradeImportRequest& request,
                                                      core::Progress& progress) {
    return OnlineTradeImport(db).FOimport(request, progress);
}

// Stops only the ticks and leaves countdown_ alone: stopped at 42, it goes on from 42. The caption
// names what the next click will do, and "Proceed" works either way.
void OnlineTradeImportWindow::switchTimer() {
    if (importTimer->isActive()) {
        importTimer->stop();
        timerButton->setText(QStringLiteral("&Start Timer"));
    } else {
        importTimer->start();
        timerButton->setText(QStringLiteral("&Stop Timer"));
    }
}

void OnlineTradeImportWindow::changeSettings() {
    settingsWindows_.open<ui::ImportSettingsWindow>(true, database(), this);
}

// Uses close(), so the button takes the same path through the close event as the title bar does.
void OnlineTradeImportWindow::exitWindow() {
    close();
}

}  // namespace monitor
