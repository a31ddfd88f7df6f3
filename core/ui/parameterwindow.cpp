/*
 * Shows the program's settings for editing, checks and saves them, and reloads the program's
 * settings on leaving. Values travel as one parameterform::Values: loadSettings reads it from the
 * database and showValues puts it into the controls, while readValues collects it again for
 * saveSettings. Saving leaves the window open; leaving through exitAndReload saves nothing, reads
 * the stored settings afresh and announces them with reloaded. The controls must be built before
 * any of this, which the constructor sees to.
 */
#include "core/ui/parameterwindow.h"

#include <QAction>
#include <QMenu>
#include <optional>

#include "core/base/messagesink.h"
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
    // The list is rebuilt with the stored interval before choosing, so that choose has an entry to
    // find even for an interval outside the fixed ones.
    list->addItems(parameterform::withStoredInterval(entries, minutes));
    choose(list, minutes);
}

}  // namespace

ParameterWindow::ParameterWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Parameters"), parent) {
    setObjectName(QStringLiteral("Parameter"));
    // This only creates the controls; the stored values appear once loadSettings has run.
    buildControls();
}

// The names given to the controls here are the ones control() searches for when a check reports a
// field, so renaming one also means changing the checks that name it, else the focus no longer
// moves to the refused field.
void ParameterWindow::buildControls() {
    QMenu* options = addMenu(QStringLiteral("&Options"));
    // F9 works from whichever control has the focus and does not move it, which is why
    // saveSettings tidies the date itself.
    QAction* save = addMenuEntry(options, QStringLiteral("Save"), {}, QKeySequence(Qt::Key_F9));
    connect(save, &QAction::triggered, this, &ParameterWindow::saveSettings);
    QAction* exit = addMenuEntry(options, QStringLiteral("Exit"), {});
    connect(exit, &QAction::triggered, this, &ParameterWindow::exitAndReload);

    // A widget can stand in only one place, so these make a new label at each call instead of
    // sharing one.
    auto mins = [] { return controls::label({}, QStringLiteral("Mins")); };
    auto hint = [] { return controls::label({}, QStringLiteral("A-Actual L-Lakh")); };

    tradeFileBox = controls::pathBox(QStringLiteral("Text1"), 100);
    tradeFileBrowseButton = controls::browseButton(QStringLiteral("Command3"));
    addRow(QStringLiteral("Trade File Path"), tradeFileBox, tradeFileBrowseButton);
    // These entries are provisional: showInterval fills the three interval lists anew when values
    // are shown.
    tradeIntervalList = fixedList(QStringLiteral("Combo1"), parameterform::tradeIntervals());
    addRow(QStringLiteral("Trade Import in"), tradeIntervalList, mins());
    proCodeBox = textBox(QStringLiteral("Text3"), 10);
    addRow(QStringLiteral("PRO Code"), proCodeBox);
    rateFileBox = controls::pathBox(QStringLiteral("Text2"), 100);
    rateFileBrowseButton = controls::browseButton(QStringLiteral("Command4"));
    addRow(QStringLiteral("Rate File Path"), rateFileBox, rateFileBrowseButton);
    rateIntervalList = fixedList(QStringLiteral("Combo2"), parameterform::rateIntervals());
    addRow(QStringLiteral("Rate Import in"), rateIntervalList, mins());
    refreshIntervalList = fixedList(QStringLiteral("Combo3"), parameterform::refreshIntervals());
    addBeside(QStringLiteral("Data Refresh in"), refreshIntervalList, mins());
    memberIdBox = textBox(QStringLiteral("Text4"), 10);
    addRow(QStringLiteral("Member ID"), memberIdBox);
    userIdImportList = fixedList(QStringLiteral("Combo4"), parameterform::yesNo());
    addBeside(QStringLiteral("Userid wise Import"), userIdImportList);
    closingDateBox = controls::dateBox(QStringLiteral("Text5"), 10);
    addRow(QStringLiteral("Previous Day Closing Rate Date"), closingDateBox);
    rateLoaderList = fixedList(QStringLiteral("Combo5"), parameterform::yesNo());
    addBeside(QStringLiteral("Rate Import using Loader"), rateLoaderList);
    tradeLoaderList = fixedList(QStringLiteral("Combo7"), parameterform::yesNo());
    addRow(QStringLiteral("Trade Import using Loader"), tradeLoaderList);
    marginLimitBox = textBox(QStringLiteral("Text6"), 10);
    addBeside(QStringLiteral("Total Margin (In Lacs)"), marginLimitBox);
    optionPremiumList = fixedList(QStringLiteral("Combo6"), parameterform::yesNo());
    addRow(QStringLiteral("Option Premium"), optionPremiumList);
    totalsInList = fixedList(QStringLiteral("Combo8"), parameterform::figureUnits());
    addBeside(QStringLiteral("Totals In"), totalsInList, hint());
    optionPlList = fixedList(QStringLiteral("Combo9"), parameterform::optionPlBases());
    addRow(QStringLiteral("Option P/L"), optionPlList);
    detailInList = fixedList(QStringLiteral("Combo10"), parameterform::figureUnits());
    addBeside(QStringLiteral("Detail In"), detailInList, hint());
    clientOptionPlList = fixedList(QStringLiteral("Combo11"), parameterform::yesNo());
    addRow(QStringLiteral("Client Option P/L Flag"), clientOptionPlList);
    ctclIdParaList = fixedList(QStringLiteral("Combo12"), parameterform::ctclIdModes());
    addBeside(QStringLiteral("CTCLID PARA"), ctclIdParaList);
    // This list and the gateway list start empty and are filled by loadSettings.
    broadcastRateList = fixedList(QStringLiteral("Combo14"), {});
    addRow(QStringLiteral("BroadCast Rate"), broadcastRateList);
    smsGatewayList = fixedList(QStringLiteral("Combo13"), {});
    // Being editable, the list can show and take a gateway name that is not among its entries.
    smsGatewayList->setEditable(true);
    addRow(QStringLiteral("Default Gateway For SMS"), smsGatewayList);
    smsPrefixBox = textBox(QStringLiteral("Text15"), 50);
    addRow(QStringLiteral("Prefix For SMS"), smsPrefixBox);
    smsSuffixBox = textBox(QStringLiteral("Text16"), 50);
    addRow(QStringLiteral("Suffix For SMS"), smsSuffixBox);
    backOfficeLinkBox = textBox(QStringLiteral("Text10"), 8);
    addRow(QStringLiteral("BackOff. Link"), backOfficeLinkBox);
    saveButton = addButton(QStringLiteral("Command1"), QStringLiteral("Save(F9)"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("Exit(Esc)"));

    connect(saveButton, &QPushButton::clicked, this, &ParameterWindow::saveSettings);
    connect(exitButton, &QPushButton::clicked, this, &ParameterWindow::exitAndReload);
    connect(tradeFileBrowseButton, &QToolButton::clicked, this, &ParameterWindow::browseTradeFile);
    connect(rateFileBrowseButton, &QToolButton::clicked, this, &ParameterWindow::browseRateFile);
    setEscapeButton(exitButton);

    // A text that is not a number cannot stay in "Total Margin (In Lacs)".
    connect(marginLimitBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        // This runs at each change, including the setText in showValues, so a stored limit that
        // does not parse is emptied as well. The whole text goes, not just the last character.
        // clear() fires the signal again, and the test for an empty text ends that second round.
        if (!text.isEmpty() && !functions::ParseAmount(text)) marginLimitBox->clear();
    });
    // Capitals as they are typed in the code (the file paths keep their case), Enter moves on,
    // the whole text selected on entering.
    upperCase({proCodeBox});
    selectAllOnFocus({tradeFileBox, rateFileBox, proCodeBox});
    enterMovesOn({tradeFileBox, rateFileBox, proCodeBox, tradeIntervalList, rateIntervalList});

    // The order of the Tab key, which differs from the order on the form: Save and Exit come right
    // after the rate interval, and the remaining fields follow. A new control has to be entered
    // here by hand to get its place.
    QWidget* order[] = {tradeFileBox,         tradeIntervalList,   proCodeBox,        rateFileBox,
                        rateIntervalList,     saveButton,          exitButton,        tradeFileBrowseButton,
                        rateFileBrowseButton, refreshIntervalList, memberIdBox,       userIdImportList,
                        closingDateBox,       rateLoaderList,      optionPremiumList, tradeLoaderList,
                        marginLimitBox,       totalsInList,        optionPlList,      detailInList,
                        clientOptionPlList,   ctclIdParaList,      smsGatewayList,    smsSuffixBox,
                        smsPrefixBox,         broadcastRateList,   backOfficeLinkBox};
    // Each call links a control to the one before it, so the loop starts at the second entry.
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void ParameterWindow::loadSettings() {
    // The list is emptied first, so loading again does not double its entries.
    broadcastRateList->clear();
    broadcastRateList->addItems(parameterform::yesNo());
    // The stored gateways, the first chosen; the row's own name shows in any case.
    QStringList gateways;
    // Both results live outside the read, which fills them together; the controls are touched only
    // after it has returned.
    parameterform::Values values;
    runOpeningRead([&](db::Database& db) {
        gateways = parameterform::gatewayNames(db);
        values = parameterform::load(db);
        return core::Outcome();
    });
    smsGatewayList->clear();
    smsGatewayList->addItems(gateways);
    if (smsGatewayList->count() > 0) smsGatewayList->setCurrentIndex(0);
    // This must come after the lists are filled: choosing the broadcast rate needs its entries,
    // and adding gateways or selecting the first would otherwise overwrite the stored name.
    showValues(values);
}

// The counterpart of readValues. A setting added to one must be added to the other, or saving
// would write it without the value that was loaded.
void ParameterWindow::showValues(const parameterform::Values& v) {
    tradeFileBox->setText(v.tradeFile);
    showInterval(tradeIntervalList, parameterform::tradeIntervals(), v.tradeTime);
    proCodeBox->setText(v.proCode);
    rateFileBox->setText(v.rateFile);
    showInterval(rateIntervalList, parameterform::rateIntervals(), v.rateTime);
    showInterval(refreshIntervalList, parameterform::refreshIntervals(), v.refTime);
    memberIdBox->setText(v.memberId);
    choose(userIdImportList, v.userIdImp);
    closingDateBox->setText(v.pclosDate);
    choose(rateLoaderList, v.rateLoaderImp);
    choose(tradeLoaderList, v.tradeLoaderImp);
    marginLimitBox->setText(v.limit);
    choose(optionPremiumList, v.optPrem);
    choose(totalsInList, v.figureIn);
    choose(optionPlList, v.optPl);
    choose(detailInList, v.detFigureIn);
    choose(clientOptionPlList, v.optPlClient);
    choose(ctclIdParaList, v.ctclIdPara);
    choose(broadcastRateList, v.brRate);
    // On an editable list this sets the text itself, so it replaces the first gateway chosen in
    // loadSettings even if no entry matches.
    smsGatewayList->setCurrentText(v.defaultGateway);
    smsPrefixBox->setText(v.prefix);
    smsSuffixBox->setText(v.suffix);
    backOfficeLinkBox->setText(v.nseLink);
}

// Takes the controls as they stand, without trimming or checking; saveSettings does the checks on
// the result.
parameterform::Values ParameterWindow::readValues() const {
    parameterform::Values v;
    v.tradeFile = tradeFileBox->text();
    v.tradeTime = chosen(tradeIntervalList);
    v.proCode = proCodeBox->text();
    v.rateFile = rateFileBox->text();
    v.rateTime = chosen(rateIntervalList);
    v.refTime = chosen(refreshIntervalList);
    v.memberId = memberIdBox->text();
    v.userIdImp = chosen(userIdImportList);
    v.pclosDate = closingDateBox->text();
    v.rateLoaderImp = chosen(rateLoaderList);
    v.tradeLoaderImp = chosen(tradeLoaderList);
    v.limit = marginLimitBox->text();
    v.optPrem = chosen(optionPremiumList);
    v.figureIn = chosen(totalsInList);
    v.optPl = chosen(optionPlList);
    v.detFigureIn = chosen(detailInList);
    v.optPlClient = chosen(clientOptionPlList);
    v.ctclIdPara = chosen(ctclIdParaList);
    v.brRate = chosen(broadcastRateList);
    // The shown text is read and not the chosen entry, because a typed name need not be in the
    // list.
    v.defaultGateway = smsGatewayList->currentText();
    v.prefix = smsPrefixBox->text();
    v.suffix = smsSuffixBox->text();
    v.nseLink = backOfficeLinkBox->text();
    return v;
}

// Gives null when no control has the name, so callers have to test the result.
QWidget* ParameterWindow::control(const QString& name) const {
    return findChild<QWidget*>(name);
}

void ParameterWindow::saveSettings() {
    // F9 does not leave the date box: a short form (ddmmyy, ddmmyyyy) of a date is written out
    // here as leaving the box would; anything else is refused by the checks.
    const QString closingDate = functions::NormaliseDateText(closingDateBox->text());
    // The box is rewritten only if the text changed and the outcome is a date; otherwise what the
    // user typed stays visible for the checks to refuse.
    if (closingDate != closingDateBox->text() && functions::IsDateText(closingDate))
        closingDateBox->setText(closingDate);
    // Read after the date was written out, so the checks and the save see its long form.
    const parameterform::Values values = readValues();
    // Shows a problem, if there is one, and puts the focus on its field; true tells the caller to
    // stop. A problem whose field is not found is still shown, just without moving the focus.
    auto refused = [this](const parameterform::Problem& problem) {
        if (!problem.isProblem()) return false;
        msg::show(problem.message, QStringLiteral("Validate"), msg::Icon::Information);
        if (QWidget* field = control(problem.field)) field->setFocus();
        return true;
    };
    // The checks that need no database come first, so a plain typing mistake is reported without a
    // read.
    if (refused(parameterform::check(values))) return;
    // The problem is carried out of the read and shown afterwards, so the message box does not
    // wait for the user in the middle of database work.
    parameterform::Problem problem;
    if (!runRead([&](db::Database& db) {
            problem = parameterform::checkColumns(db, values);
            // Checking and saving share one call, and nothing is saved once the column check has
            // found a problem.
            if (!problem.isProblem()) parameterform::save(db, values);
            return core::Outcome();
        }))
        return;
    // Without this second test a save that was skipped would still be reported as successful.
    if (refused(problem)) return;
    msg::show(QStringLiteral("Parameters Updated Successfully"), QStringLiteral("Message"),
              msg::Icon::Information);
}

void ParameterWindow::exitAndReload() {
    // Stays empty until the read has succeeded. The early return on failure is what allows the
    // dereference below, and it also keeps the window open.
    std::optional<functions::SettingsRowControls> controls;
    if (!runRead([&](db::Database& db) {
            controls = functions::LoadProgramSettings(db);
            return core::Outcome();
        }))
        return;
    // Set after the load, so the choice on the form stands over whatever the load put there. It
    // applies to the running program even if it was not saved, unlike the other edits, which are
    // dropped.
    functions::gBrRate = chosen(broadcastRateList);
    // Sent before closing, so directly connected receivers get the new settings while the window
    // still exists.
    emit reloaded(*controls);
    close();
}

void ParameterWindow::browseTradeFile() {
    const QString file =
        chooseFileToOpen(QStringLiteral("Select Trade File To Import"), tradeFileBox->text(),
                         QStringLiteral("Trade Files (*.txt);;Trade Files (*.csv);;All Files (*.*)"));
    // An empty name means that no file was chosen, and the path in the box stays.
    if (!file.isEmpty()) tradeFileBox->setText(file);
}

void ParameterWindow::browseRateFile() {
    const QString file =
        chooseFileToOpen(QStringLiteral("Select Closing File To Import"), rateFileBox->text(),
                         QStringLiteral("Trade Files (*.txt);;Trade Files (*.csv);;All Files (*.*)"));
    // As with the trade file, only the box changes here; the path is stored by the next save.
    if (!file.isEmpty()) rateFileBox->setText(file);
}

}  // namespace ui
