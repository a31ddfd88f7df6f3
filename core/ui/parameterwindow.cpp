#include "core/ui/parameterwindow.h"

#include <QAction>
#include <QMenu>

#include "core/base/messagesink.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/numbers.h"
#include "core/ui/controls.h"
#include "core/ui/datebox.h"

namespace ui {

using controls::choose;
using controls::chosen;
using controls::fixedList;
using controls::textBox;

namespace {

// An interval list holds its own entries and, when the row holds another interval, that one too,
// chosen; an interval from an earlier opening does not stay behind.
void showInterval(QComboBox* list, const QStringList& entries, const QString& minutes) {
    list->clear();
    list->addItems(parameterform::withStoredInterval(entries, minutes));
    choose(list, minutes);
}

}  // namespace

Parameter::Parameter(db::Database& db, QWidget* parent) : Form(db, QStringLiteral("Parameters"), parent) {
    setObjectName(QStringLiteral("Parameter"));
    buildControls();
}

void Parameter::buildControls() {
    QMenu* options = addMenu(QStringLiteral("&Options"));
    QAction* save = addMenuEntry(options, QStringLiteral("Save"), {}, QKeySequence(Qt::Key_F9));
    connect(save, &QAction::triggered, this, &Parameter::Command1_Click);
    QAction* exit = addMenuEntry(options, QStringLiteral("Exit"), {});
    connect(exit, &QAction::triggered, this, &Parameter::Command2_Click);

    auto mins = [] { return controls::label({}, QStringLiteral("Mins")); };
    auto hint = [] { return controls::label({}, QStringLiteral("A-Actual L-Lakh")); };

    Text1 = textBox(QStringLiteral("Text1"), 100);
    Command3 = controls::browseButton(QStringLiteral("Command3"));
    addRow(QStringLiteral("Trade File Path"), Text1, Command3);
    Combo1 = fixedList(QStringLiteral("Combo1"), parameterform::tradeIntervals());
    addRow(QStringLiteral("Trade Import in"), Combo1, mins());
    Text3 = textBox(QStringLiteral("Text3"), 10);
    addRow(QStringLiteral("PRO Code"), Text3);
    Text2 = textBox(QStringLiteral("Text2"), 100);
    Command4 = controls::browseButton(QStringLiteral("Command4"));
    addRow(QStringLiteral("Rate File Path"), Text2, Command4);
    Combo2 = fixedList(QStringLiteral("Combo2"), parameterform::rateIntervals());
    addRow(QStringLiteral("Rate Import in"), Combo2, mins());
    Combo3 = fixedList(QStringLiteral("Combo3"), parameterform::refreshIntervals());
    addBeside(QStringLiteral("Data Refresh in"), Combo3, mins());
    Text4 = textBox(QStringLiteral("Text4"), 10);
    addRow(QStringLiteral("Member ID"), Text4);
    Combo4 = fixedList(QStringLiteral("Combo4"), parameterform::yesNo());
    addBeside(QStringLiteral("Userid wise Import"), Combo4);
    Text5 = controls::dateBox(QStringLiteral("Text5"), 10);
    addRow(QStringLiteral("Previous Day Closing Rate Date"), Text5);
    Combo5 = fixedList(QStringLiteral("Combo5"), parameterform::yesNo());
    addBeside(QStringLiteral("Rate Import using Loader"), Combo5);
    Combo7 = fixedList(QStringLiteral("Combo7"), parameterform::yesNo());
    addRow(QStringLiteral("Trade Import using Loader"), Combo7);
    Text6 = textBox(QStringLiteral("Text6"), 10);
    addBeside(QStringLiteral("Total Margin (In Lacs)"), Text6);
    Combo6 = fixedList(QStringLiteral("Combo6"), parameterform::yesNo());
    addRow(QStringLiteral("Option Premium"), Combo6);
    Combo8 = fixedList(QStringLiteral("Combo8"), parameterform::figureUnits());
    addBeside(QStringLiteral("Totals In"), Combo8, hint());
    Combo9 = fixedList(QStringLiteral("Combo9"), parameterform::optionPlBases());
    addRow(QStringLiteral("Option P/L"), Combo9);
    Combo10 = fixedList(QStringLiteral("Combo10"), parameterform::figureUnits());
    addBeside(QStringLiteral("Detail In"), Combo10, hint());
    Combo11 = fixedList(QStringLiteral("Combo11"), parameterform::yesNo());
    addRow(QStringLiteral("Client Option P/L Flag"), Combo11);
    Combo12 = fixedList(QStringLiteral("Combo12"), parameterform::ctclIdModes());
    addBeside(QStringLiteral("CTCLID PARA"), Combo12);
    Combo14 = fixedList(QStringLiteral("Combo14"), {});
    addRow(QStringLiteral("BroadCast Rate"), Combo14);
    Combo13 = fixedList(QStringLiteral("Combo13"), {});
    Combo13->setEditable(true);
    addRow(QStringLiteral("Default Gateway For SMS"), Combo13);
    Text15 = textBox(QStringLiteral("Text15"), 50);
    addRow(QStringLiteral("Prefix For SMS"), Text15);
    Text16 = textBox(QStringLiteral("Text16"), 50);
    addRow(QStringLiteral("Suffix For SMS"), Text16);
    Text10 = textBox(QStringLiteral("Text10"), 8);
    addRow(QStringLiteral("BackOff. Link"), Text10);
    Command1 = addButton(QStringLiteral("Command1"), QStringLiteral("Save(F9)"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));

    connect(Command1, &QPushButton::clicked, this, &Parameter::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Parameter::Command2_Click);
    connect(Command3, &QToolButton::clicked, this, &Parameter::Command3_Click);
    connect(Command4, &QToolButton::clicked, this, &Parameter::Command4_Click);
    setEscapeButton(Command2);

    // A text that is not a number cannot stay in "Total Margin (In Lacs)".
    connect(Text6, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && !functions::ParseAmount(text)) Text6->clear();
    });
    // Capitals as they are typed, Enter moves on, the whole text selected on entering.
    upperCase({Text1, Text2, Text3});
    selectAllOnFocus({Text1, Text2, Text3});
    enterMovesOn({Text1, Text2, Text3, Combo1, Combo2});

    QWidget* order[] = {Text1,  Combo1,  Text3,   Text2,   Combo2,  Command1, Command2, Command3, Command4,
                        Combo3, Text4,   Combo4,  Text5,   Combo5,  Combo6,   Combo7,   Text6,    Combo8,
                        Combo9, Combo10, Combo11, Combo12, Combo13, Text16,   Text15,   Combo14,  Text10};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void Parameter::Form_Load() {
    Combo14->clear();
    Combo14->addItems(parameterform::yesNo());
    // The gateway list belongs to the SMS gateway settings; the stored name shows in any case.
    Combo13->clear();
    showValues(parameterform::load(database()));
}

void Parameter::showValues(const parameterform::Values& v) {
    Text1->setText(v.tradeFile);
    showInterval(Combo1, parameterform::tradeIntervals(), v.tradeTime);
    Text3->setText(v.proCode);
    Text2->setText(v.rateFile);
    showInterval(Combo2, parameterform::rateIntervals(), v.rateTime);
    showInterval(Combo3, parameterform::refreshIntervals(), v.refTime);
    Text4->setText(v.memberId);
    choose(Combo4, v.userIdImp);
    Text5->setText(v.pclosDate);
    choose(Combo5, v.rateLoaderImp);
    choose(Combo7, v.tradeLoaderImp);
    Text6->setText(v.limit);
    choose(Combo6, v.optPrem);
    choose(Combo8, v.figureIn);
    choose(Combo9, v.optPl);
    choose(Combo10, v.detFigureIn);
    choose(Combo11, v.optPlClient);
    choose(Combo12, v.ctclIdPara);
    choose(Combo14, v.brRate);
    Combo13->setCurrentText(v.defaultGateway);
    Text15->setText(v.prefix);
    Text16->setText(v.suffix);
    Text10->setText(v.nseLink);
}

parameterform::Values Parameter::readValues() const {
    parameterform::Values v;
    v.tradeFile = Text1->text();
    v.tradeTime = chosen(Combo1);
    v.proCode = Text3->text();
    v.rateFile = Text2->text();
    v.rateTime = chosen(Combo2);
    v.refTime = chosen(Combo3);
    v.memberId = Text4->text();
    v.userIdImp = chosen(Combo4);
    v.pclosDate = Text5->text();
    v.rateLoaderImp = chosen(Combo5);
    v.tradeLoaderImp = chosen(Combo7);
    v.limit = Text6->text();
    v.optPrem = chosen(Combo6);
    v.figureIn = chosen(Combo8);
    v.optPl = chosen(Combo9);
    v.detFigureIn = chosen(Combo10);
    v.optPlClient = chosen(Combo11);
    v.ctclIdPara = chosen(Combo12);
    v.brRate = chosen(Combo14);
    v.defaultGateway = Combo13->currentText();
    v.prefix = Text15->text();
    v.suffix = Text16->text();
    v.nseLink = Text10->text();
    return v;
}

QWidget* Parameter::control(const QString& name) const {
    return findChild<QWidget*>(name);
}

void Parameter::Command1_Click() {
    // F9 does not leave the date box: a short form (ddmmyy, ddmmyyyy) of a date is written out
    // here as leaving the box would; anything else is refused by the checks.
    const QString closingDate = functions::NormaliseDateText(Text5->text());
    if (closingDate != Text5->text() && functions::IsDateText(closingDate)) Text5->setText(closingDate);
    const parameterform::Values values = readValues();
    auto refused = [this](const parameterform::Problem& problem) {
        if (!problem.isProblem()) return false;
        msg::show(problem.message, QStringLiteral("Validate"), msg::Icon::Information);
        if (QWidget* field = control(problem.field)) field->setFocus();
        return true;
    };
    if (refused(parameterform::check(values))) return;
    try {
        if (refused(parameterform::checkColumns(database(), values))) return;
        parameterform::save(database(), values);
    } catch (const db::DbError& e) {
        functions::ShowError(e);
        return;
    }
    msg::show(QStringLiteral("Parameters Updated Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
}

void Parameter::Command2_Click() {
    try {
        const functions::SettingsRowControls controls = functions::LoadProgramSettings(database());
        functions::gBrRate = chosen(Combo14);
        emit reloaded(controls);
    } catch (const db::DbError& e) {
        functions::ShowError(e);
        return;
    }
    close();
}

void Parameter::Command3_Click() {
    const QString file =
        chooseFileToOpen(QStringLiteral("Select Trade File To Import"), Text1->text(),
                         QStringLiteral("Trade Files (*.txt);;Trade Files (*.csv);;All Files (*.*)"));
    if (!file.isEmpty()) Text1->setText(file);
}

void Parameter::Command4_Click() {
    const QString file =
        chooseFileToOpen(QStringLiteral("Select Closing File To Import"), Text2->text(),
                         QStringLiteral("Trade Files (*.txt);;Trade Files (*.csv);;All Files (*.*)"));
    if (!file.isEmpty()) Text2->setText(file);
}

}  // namespace ui
