/*
 * Shows a form with three radio options and two buttons and hands the chosen work to
 * core::datarefresh::run. Start asks for confirmation, gathers the option and two dates into a
 * request and passes it to runJob; Exit closes the form. The widgets are read before the job is
 * handed over, so the job works from the request alone.
 */
#include "core/ui/dataref.h"

#include "core/base/messagesink.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/globals.h"
#include "core/ui/controls.h"

namespace ui {

Data_Ref::Data_Ref(db::Database& db, QWidget* parent) : Form(db, QStringLiteral("Data Refresh"), parent) {
    setObjectName(QStringLiteral("Data_Ref"));
    Label1 = controls::label(QStringLiteral("Label1"), QStringLiteral("DATA REFRESH"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    addWide(Label1);
    Option1 = controls::radio(QStringLiteral("Option1"), QStringLiteral("Refresh Complete Data"), true);
    addWide(Option1);
    Option2 = controls::radio(QStringLiteral("Option2"), QStringLiteral("Refresh Today's Trades Only"));
    addWide(Option2);
    Option3 = controls::radio(QStringLiteral("Option3"), QStringLiteral("Data Tuning"));
    addWide(Option3);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Start"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit"));
    setEscapeButton(Command2);
    connect(Command1, &QPushButton::clicked, this, &Data_Ref::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Data_Ref::Command2_Click);

    // Each call begins with the widget the one before ended on, which links one chain: Start,
    // Exit, then the three options.
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Option3);
    Command1->setFocus();
}

core::datarefresh::Mode Data_Ref::chosenMode() const {
    if (Option1->isChecked()) return core::datarefresh::Mode::Complete;
    if (Option2->isChecked()) return core::datarefresh::Mode::TodaysTrades;
    // Tuning is also the answer when no option is checked, so a further option needs its own test
    // above this line.
    return core::datarefresh::Mode::Tuning;
}

void Data_Ref::Command1_Click() {
    if (!msg::confirm(QStringLiteral("Are You Sure"), QStringLiteral("Confirm"))) return;
    core::datarefresh::Request request;
    request.mode = chosenMode();
    request.systemDate = core::Clock::current().today();
    request.businessDate = dates::fromText(functions::gCurDate);
    // Captured by value, because the local request is gone once this method returns.
    runJob([request](db::Database& db, core::Progress&) { return core::datarefresh::run(db, request); });
}

void Data_Ref::Command2_Click() {
    close();
}

}  // namespace ui
