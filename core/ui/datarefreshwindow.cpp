/*
 * Offers three kinds of data refresh as radio options and starts the chosen one through the form's
 * runJob. The constructor builds and wires the controls; startRefresh turns their state into a
 * request, which is all the job receives. Declining the confirmation leaves before a request is
 * built.
 */
#include "core/ui/datarefreshwindow.h"

#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/globals.h"
#include "core/ui/controls.h"

namespace ui {

DataRefreshWindow::DataRefreshWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Data Refresh"), parent) {
    // The object names differ from the member names: a lookup by name finds the complete refresh
    // option as "Option1", not as completeOption. Renaming a member is harmless to such lookups,
    // changing these strings is not.
    setObjectName(QStringLiteral("Data_Ref"));
    titleLabel = controls::label(QStringLiteral("Label1"), QStringLiteral("DATA REFRESH"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAlignment(Qt::AlignCenter);
    addWide(titleLabel);
    completeOption =
        controls::radio(QStringLiteral("Option1"), QStringLiteral("Refresh Complete Data"), true);
    addWide(completeOption);
    todaysTradesOption =
        controls::radio(QStringLiteral("Option2"), QStringLiteral("Refresh Today's Trades Only"));
    addWide(todaysTradesOption);
    tuningOption = controls::radio(QStringLiteral("Option3"), QStringLiteral("Data Tuning"));
    addWide(tuningOption);
    startButton = addButton(QStringLiteral("Command1"), QStringLiteral("Start"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit"));
    setEscapeButton(exitButton);
    connect(startButton, &QPushButton::clicked, this, &DataRefreshWindow::startRefresh);
    connect(exitButton, &QPushButton::clicked, this, &DataRefreshWindow::exitWindow);

    setTabOrder(startButton, exitButton);
    setTabOrder(exitButton, completeOption);
    setTabOrder(completeOption, todaysTradesOption);
    setTabOrder(todaysTradesOption, tuningOption);
    startButton->setFocus();
}

// Tests the first two options and takes tuning for what is left, so the result is a valid mode
// even with nothing checked.
core::datarefresh::Mode DataRefreshWindow::chosenMode() const {
    if (completeOption->isChecked()) return core::datarefresh::Mode::Complete;
    if (todaysTradesOption->isChecked()) return core::datarefresh::Mode::TodaysTrades;
    return core::datarefresh::Mode::Tuning;
}

void DataRefreshWindow::startRefresh() {
    if (!msg::confirm(QStringLiteral("Are You Sure"), QStringLiteral("Confirm"))) return;
    core::datarefresh::Request request;
    request.mode = chosenMode();
    // Both dates are taken when Start is confirmed, not when the window opens: one from the clock,
    // the other parsed from the text in functions::gCurDate.
    request.systemDate = core::Clock::current().today();
    request.businessDate = dates::fromText(functions::gCurDate);
    runJob([request](db::Database& db, core::Progress&) { return core::datarefresh::run(db, request); });
}

void DataRefreshWindow::exitWindow() {
    close();
}

}  // namespace ui
