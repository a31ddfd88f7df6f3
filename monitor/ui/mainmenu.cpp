/*
 * Supplies the rows from which MainWindow::buildMenu makes the menu bar: the captions, the object
 * names and the action behind a command. Rows that open a window carry a small function made by
 * opens or opensModal; the others point to a MainWindow method or to the handler of "Obligation".
 * Building the list opens nothing and needs no connection, because an action fetches the shared
 * connection and the window registry only when its command is chosen. The list can therefore be
 * read before startUp has run, but a command that opens a window needs the shared connection to be
 * set by the time it runs.
 */
#include "monitor/ui/mainmenu.h"

#include "core/ui/backupwindow.h"
#include "core/ui/datarefreshwindow.h"
#include "core/ui/querybuilderwindow.h"
#include "imports/market/ui/balanceimportwindow.h"
#include "imports/market/ui/banlistwindow.h"
#include "imports/market/ui/closingpriceimportwindow.h"
#include "imports/market/ui/contractimportwindow.h"
#include "imports/market/ui/exposuremarginimportwindow.h"
#include "imports/market/ui/exposurepercentagewindow.h"
#include "imports/market/ui/holdingimportwindow.h"
#include "imports/market/ui/indexbasketwindow.h"
#include "imports/market/ui/missingrateswindow.h"
#include "imports/market/ui/mplimportwindow.h"
#include "imports/market/ui/riskparameterimportwindow.h"
#include "imports/positions/ui/openingpositionimportwindow.h"
#include "imports/positions/ui/positionfileimportwindow.h"
#include "imports/positions/ui/useridfileimportwindow.h"
#include "imports/positions/ui/useridmaintenancewindow.h"
#include "margin/ui/comparativepositionswindow.h"
#include "margin/ui/compmarginwindow.h"
#include "margin/ui/margincalculatorwindow.h"
#include "margin/ui/marginfileimportwindow.h"
#include "margin/ui/margintrackerwindow.h"
#include "margin/ui/maxmargindetailwindow.h"
#include "margin/ui/mpltrackerwindow.h"
#include "margin/ui/obligation.h"
#include "margin/ui/spanperlotwindow.h"
#include "margin/ui/symbolclientmarginwindow.h"
#include "monitor/ui/closingrateimportwindow.h"
#include "monitor/ui/datatuningwindow.h"
#include "monitor/ui/mainwindow.h"
#include "positions/ui/clientnetpositionwindow.h"
#include "positions/ui/futuresoptionsobligationwindow.h"
#include "positions/ui/optiongreekswindow.h"
#include "positions/ui/scripwisenetpositionwindow.h"
#include "scenarios/ui/expirynetpositionwindow.h"
#include "sms/ui/clientmasterwindow.h"
#include "sms/ui/smsgatewaysettingswindow.h"
#include "trades/ui/modifiedtradeswindow.h"
#include "trades/ui/tradedetailwindow.h"
#include "trades/ui/tradeeditwindow.h"
#include "trades/ui/tradeexportwindow.h"
#include "trades/ui/turnoverbrokeragewindow.h"

namespace monitor::mainmenu {

namespace {

// Opens the window W beside the main window, on the shared connection, once: a second choice
// brings it forward.
template <typename W>
Action opens() {
    // The lambda captures nothing and asks for the connection at the moment the command is chosen.
    // Fetched while menus() builds its rows, the connection would not be there yet: buildMenu runs
    // in the window's constructor, and startUp sets the shared connection later. The first
    // argument, false, asks for a window that is not modal.
    return [](MainWindow& main) { main.windows().open<W>(false, MainWindow::sharedConnection(), &main); };
}

// The same, modal: the call returns once the window has closed.
template <typename W>
Action opensModal() {
    // The first argument, true, is what sets this apart from opens. A row with opensModal, such as
    // "Contract Import", holds up its handler until the window has closed, while one with opens,
    // such as "CN File Import", does not wait. As in opens, the connection is fetched when the
    // command runs, not when the row is built.
    return [](MainWindow& main) { main.windows().open<W>(true, MainWindow::sharedConnection(), &main); };
}

// "Obligation": Show runs first, on the open window or a new one, then the window is shown
// beside the main window.
void m_obligation_Click(MainWindow& main) {
    using Window = margin::Obligation;
    // qobject_cast gives null both when the registry finds no window under the key and when the
    // object found is of another class, so showRows is called here only on an obligation window
    // that is already open. It runs before the call below brings that window forward.
    if (auto* open = qobject_cast<Window*>(main.windows().find(ui::WindowRegistry::keyOf<Window>())))
        open->showRows();
    // This runs in both cases: it brings a window that is already open forward, and makes one when
    // there is none. The arguments are those of opens<Window>(); the row cannot use that template
    // directly because of the step that has to come first.
    main.windows().open<Window>(false, MainWindow::sharedConnection(), &main);
}

}  // namespace

// The order of the rows is the order on the bar and within a menu. After building the bar,
// buildMenu looks up four menus again by the names given here, "menuMaster", "menuImports",
// "menuProcess" and "menuReports". A name changed here must be changed there too, or the window's
// pointer to that menu becomes null.
const QList<Menu>& menus() {
    // The list is built on the first call and kept until the program ends. A command's third value
    // may be a lambda, a function taking MainWindow&, or a pointer to a MainWindow method without
    // arguments, which std::function calls on the window it is given. Empty braces, as for "Watch
    // Window", make an empty function, and buildMenu shows that command disabled. The last group
    // has a null caption, so "Data Refresh" to "&Exit" stand on the bar itself instead of in a
    // menu. In Qt an "&" marks the letter that serves as the keyboard shortcut.
    static const QList<Menu> rows = {
        {QStringLiteral("&Master"),
         QStringLiteral("menuMaster"),
         {
             {QStringLiteral("Parameters"), QStringLiteral("m_parameters"), &MainWindow::openParameters},
             {QStringLiteral("Client Master"), QStringLiteral("m_clientmaster"),
              opensModal<sms::ClientMasterWindow>()},
             {QStringLiteral("UserID Maintenance"), QStringLiteral("m_cruser"),
              opens<positions::UserIdMaintenanceWindow>()},
             {QStringLiteral("Index List"), QStringLiteral("m_indexlist"),
              opens<market::IndexBasketWindow>()},
             {QStringLiteral("Exposure Margin % Entry/Edit"), QStringLiteral("m_Expomgn"),
              opens<market::ExposurePercentageWindow>()},
             {QStringLiteral("SMS Gateway Settings"), QStringLiteral("m_smssett"),
              opens<sms::SmsGatewaySettingsWindow>()},
         }},
        {QStringLiteral("&Imports"),
         QStringLiteral("menuImports"),
         {
             {QStringLiteral("UserID File Import"), QStringLiteral("m_UserImp"),
              opens<positions::UserIdFileImportWindow>()},
             {QStringLiteral("CN File Import"), QStringLiteral("m_bhavcopy"),
              opens<market::ClosingPriceImportWindow>()},
             {QStringLiteral("MG13 Import"), QStringLiteral("m_frmmargin"),
              opens<margin::MarginFileImportWindow>()},
             {QStringLiteral("Position File Import(Exchange)"), QStringLiteral("m_posimp"),
              opens<positions::PositionFileImportWindow>()},
             {QStringLiteral("Position File Import(Talwen)"), QStringLiteral("m_positionImp"),
              opens<positions::OpeningPositionImportWindow>()},
             {QStringLiteral("Risk Parametes Import"), QStringLiteral("m_riskparam"),
              opens<market::RiskParameterImportWindow>()},
             {QStringLiteral("Financial Import"), QStringLiteral("m_finimp"),
              opens<market::BalanceImportWindow>()},
             {QStringLiteral("Stock File Import"), QStringLiteral("m_holdvalimp"),
              opens<market::HoldingImportWindow>()},
             {QStringLiteral("Closing Rate Import"), QStringLiteral("m_clos_imp"),
              opens<ClosingRateImportWindow>()},
             {QStringLiteral("Exposure Margin % Import"), QStringLiteral("m_Expomgnimp"),
              opens<market::ExposureMarginImportWindow>()},
             {QStringLiteral("Contract Import"), QStringLiteral("mnucontractimp"),
              opensModal<market::ContractImportWindow>()},
             {QStringLiteral("MPL Import"), QStringLiteral("FrmMplImport"),
              opensModal<market::MplImportWindow>()},
             {QStringLiteral("Symbol in BAN Period"), QStringLiteral("m_bansym"),
              opensModal<market::BanListWindow>()},
         }},
        {QStringLiteral("&Process"),
         QStringLiteral("menuProcess"),
         {
             {QStringLiteral("Trade Edit"), QStringLiteral("m_tradeedit"), opens<trades::TradeEditWindow>()},
             {QStringLiteral("Trade Export"), QStringLiteral("m_tradeexp"),
              opens<trades::TradeExportWindow>()},
             {QStringLiteral("Start Update"), QStringLiteral("m_update"), &MainWindow::startUpdate},
             {QStringLiteral("Analyze Tables"), QStringLiteral("analys"), opensModal<DataTuningWindow>()},
         }},
        // "Watch Window" names a window the program does not have.
        {QStringLiteral("&Reports"),
         QStringLiteral("menuReports"),
         {
             {QStringLiteral("Clientwise Net Position"), QStringLiteral("m_fonetpos"),
              opens<positions::ClientNetPositionWindow>()},
             {QStringLiteral("Symbolwise Margin(Per Lot)"), QStringLiteral("m_span_per"),
              opens<margin::SpanPerLotWindow>()},
             {QStringLiteral("Comparative Margin"), QStringLiteral("m_compmargin"),
              opens<margin::CompMarginWindow>()},
             {QStringLiteral("Symbolwise Margin"), QStringLiteral("m_symbolwisemargin"),
              opens<margin::SymbolClientMarginWindow>()},
             {QStringLiteral("Margin Tracker"), QStringLiteral("m_Margin_log"),
              opens<margin::MarginTrackerWindow>()},
             {QStringLiteral("Turnover Brokerage Report"), QStringLiteral("trnbrok"),
              opens<trades::TurnoverBrokerageWindow>()},
             {QStringLiteral("Scripwise Net Position"), QStringLiteral("m_scripnetpos"),
              opens<positions::ScripwiseNetPositionWindow>()},
             {QStringLiteral("Comparative Position"), QStringLiteral("m_comp_position"),
              opens<margin::ComparativePositionsWindow>()},
             {QStringLiteral("Modified Trades"), QStringLiteral("m_Modified_Trades"),
              opens<trades::ModifiedTradesWindow>()},
             {QStringLiteral("MPL Tracker"), QStringLiteral("mplt"), opens<margin::MplTrackerWindow>()},
             {QStringLiteral("Max Margin Detail"), QStringLiteral("MAXMR"),
              opens<margin::MaxMarginDetailWindow>()},
             {QStringLiteral("Option Greak"), QStringLiteral("m_optgreak"),
              opens<positions::OptionGreeksWindow>()},
             {QStringLiteral("Watch Window"), QStringLiteral("m_watch"), {}},
         }},
        {QString(),
         QString(),
         {
             {QStringLiteral("Data Refresh"), QStringLiteral("m_dataref"),
              opensModal<ui::DataRefreshWindow>()},
             {QStringLiteral("Margin Calc"), QStringLiteral("m_spancal"),
              opens<margincalc::MarginCalculatorWindow>()},
             {QStringLiteral("Obligation"), QStringLiteral("m_obligation"), &m_obligation_Click},
             {QStringLiteral("Missing Rate"), QStringLiteral("m_missrate"),
              opens<market::MissingRatesWindow>()},
             {QStringLiteral("Database Backup"), QStringLiteral("mnudatabasebackup"),
              opensModal<ui::BackupWindow>()},
             {QStringLiteral("&Query"), QStringLiteral("m_querybld"), opens<ui::QueryBuilderWindow>()},
             {QStringLiteral("&Net Position on Expiry"), QStringLiteral("npoe"),
              opens<scenarios::ExpiryNetPositionWindow>()},
             {QStringLiteral("Obligation Fut/Opt"), QStringLiteral("m_futopt"),
              opensModal<positions::FuturesOptionsObligationWindow>()},
             {QStringLiteral("Trade Detail"), QStringLiteral("m_trddetail"),
              opensModal<trades::TradeDetailWindow>()},
             {QStringLiteral("&Exit"), QStringLiteral("m_exit"), &MainWindow::exitProgram},
         }},
    };
    // The reference stays valid after the return because rows is static; callers share one list
    // and cannot change it.
    return rows;
}

}  // namespace monitor::mainmenu
