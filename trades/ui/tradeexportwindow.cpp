/*
 * Lets the desk choose a trade date and a few filters, then writes the matching trades to a file
 * as a background job. Opening the window puts today's date in the date box and derives the file
 * name from it, and leaving the date box with a valid date derives the name again. Export gathers
 * the boxes into one request, hands a copy to the job and follows its progress in the Records box
 * until it ends. The date box is the only holder of the trade date, so both the file name and the
 * request parse it from there.
 */
#include "trades/ui/tradeexportwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "core/appsettings.h"
#include "core/clock.h"
#include "core/jobrunner.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"
#include "trades/tradeexport.h"

namespace trades {

namespace {

// Used both to write the date box and to parse it. Text that does not fit it, such as 5-3-2024
// without the leading zeros, parses to an invalid QDate.
const QString kDateForm = QStringLiteral("dd-MM-yyyy");

}  // namespace

TradeExportWindow::TradeExportWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Trade File Export"), parent) {
    setObjectName(QStringLiteral("TradeExp"));
    tradeDateBox = controls::textBox(QStringLiteral("Text1"), 10);
    clientCodeBox = controls::clientCodeBox(QStringLiteral("Text2"));
    orgCodeBox = controls::textBox(QStringLiteral("Text3"));
    userIdBox = controls::textBox(QStringLiteral("Text4"));
    fileNameBox = controls::pathBox(QStringLiteral("Text5"));
    recordsBox = controls::statusField(QStringLiteral("Text6"));
    manualOnlyBox = controls::checkBox(QStringLiteral("Check1"), QStringLiteral("Export Only Manual Trades"));

    addRow(QStringLiteral("Trade Date"), tradeDateBox);
    // Part of the design, never shown: its filter applies only when a program fills it.
    clientCodeBox->setParent(this);
    // The box is given the window as parent because no row adopts it. It still takes part in the
    // request, the upper-casing and the tab order.
    clientCodeBox->hide();
    addRow(QStringLiteral("Org Code"), orgCodeBox);
    addRow(QStringLiteral("User ID"), userIdBox);
    addRow(QStringLiteral("File Name"), fileNameBox);
    addRow(QString(), controls::label(QStringLiteral("Label6"),
                                      QStringLiteral("Full Path is required with File Extension")));
    addRow(QStringLiteral("Records"), recordsBox);
    addRow(QString(), manualOnlyBox);
    exportButton = addButton(QStringLiteral("Command1"), QStringLiteral("Export(F9)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportTrades(); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    setEscapeButton(exitButton);

    optionsMenu = addMenu(QStringLiteral("&Options"));
    optionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    connect(addMenuEntry(optionsMenu, QStringLiteral("Export"), QStringLiteral("mnuExport"), Qt::Key_F9),
            &QAction::triggered, this, [this] { exportTrades(); });
    connect(addMenuEntry(optionsMenu, QStringLiteral("Exit"), QStringLiteral("mnuExit")), &QAction::triggered,
            this, &QWidget::close);

    upperCase({clientCodeBox, orgCodeBox, userIdBox});
    enterMovesOn({clientCodeBox, orgCodeBox, userIdBox, fileNameBox});
    onLeave(tradeDateBox, [this] { checkTradeDate(); });
    setTabOrder(tradeDateBox, clientCodeBox);
    setTabOrder(clientCodeBox, orgCodeBox);
    setTabOrder(orgCodeBox, userIdBox);
    setTabOrder(userIdBox, fileNameBox);
    setTabOrder(fileNameBox, exportButton);
    setTabOrder(exportButton, exitButton);
    setTabOrder(exitButton, manualOnlyBox);
}

// A folder set through setOutputFolder wins; otherwise the settings are asked again on each call.
QString TradeExportWindow::outputFolder() const {
    return outputFolder_ ? *outputFolder_ : core::AppSettings().outputFolder();
}

// The date must be in its box before the name is built, because rebuildFileName reads it back from
// there.
void TradeExportWindow::Form_Load() {
    tradeDateBox->setText(core::Clock::current().today().toString(kDateForm));
    rebuildFileName();
}

// Replaces whatever path is in the box, including one typed by hand, so a change of date should
// come before a change of path.
void TradeExportWindow::rebuildFileName() {
    fileNameBox->setText(
        tradeExportFileName(outputFolder(), QDate::fromString(tradeDateBox->text(), kDateForm)));
}

void TradeExportWindow::checkTradeDate() {
    // An empty date is not complained about here, so the user can leave the box; exportTrades is
    // where it is refused.
    if (tradeDateBox->text().isEmpty()) return;
    if (ui::checkDate(tradeDateBox)) rebuildFileName();
}

// True means only that the job was started. How it ended is known later, in the handler that
// receives the outcome.
bool TradeExportWindow::exportTrades() {
    if (tradeDateBox->text().isEmpty()) {
        msg::show(QStringLiteral("Trade Date is Missing"), QStringLiteral("Validate"),
                  msg::Icon::Information);
        tradeDateBox->setFocus();
        return false;
    }
    // F9 can arrive while the cursor is still in the date box, before its leave check has run, so
    // the date is checked here too.
    if (!ui::checkDate(tradeDateBox)) return false;
    // The job works on this copy, so edits made in the boxes while it runs do not change the
    // export.
    TradeExportRequest request;
    request.tradeDate = QDate::fromString(tradeDateBox->text(), kDateForm);
    request.clientCode = clientCodeBox->text();
    request.orgCode = orgCodeBox->text();
    request.userId = userIdBox->text();
    request.manualOnly = manualOnlyBox->isChecked();
    request.path = fileNameBox->text();

    // The Records box counts the lines as they are written, and keeps its value when none are.
    QMetaObject::Connection counting;
    if (core::JobRunner* runner = core::JobRunner::shared())
        counting = connect(runner, &core::JobRunner::valueChanged, recordsBox,
                           [this](const QString& job, qint64 done, qint64) {
                               // The runner is shared, so progress of other jobs arrives here as
                               // well; the job name, compared with the window title, picks out
                               // this one.
                               if (job == windowTitle() && done > 0)
                                   recordsBox->setText(QString::number(done));
                           });
    // The progress connection is made before this call because the finishing handler takes its own
    // copy of it in order to cut it. Made later, the handler would hold an empty connection and
    // the counting would go on.
    const bool started =
        runJob([request](db::Database& db,
                         core::Progress& progress) { return exportTradeFile(db, request, progress); },
               [this, counting](const core::Outcome& outcome) {
                   disconnect(counting);
                   if (outcome.records && *outcome.records > 0)
                       recordsBox->setText(QString::number(*outcome.records));
               });
    // When nothing started there is no outcome to wait for, so the connection is cut here;
    // otherwise one more would pile up with each refused attempt.
    if (!started) disconnect(counting);
    return started;
}

}  // namespace trades
