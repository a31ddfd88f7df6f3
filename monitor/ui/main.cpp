#include "monitor/ui/main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/busycursor.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/messagesink.h"
#include "core/numbers.h"
#include "core/programsettings.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/parameterwindow.h"
#include "imports/market/ui/frmriskparamfile.h"
#include "monitor/clientlivemargin.h"
#include "monitor/crossmarginbenefit.h"
#include "monitor/mainstore.h"
#include "monitor/marginlog.h"
#include "monitor/tradeimport.h"
#include "monitor/ui/livegridview.h"

namespace {

Main* g_instance = nullptr;


QCheckBox* addCheck(QVBoxLayout* box, const QString& objectName, const QString& caption, bool checked) {
    auto* check = new QCheckBox(caption);
    check->setObjectName(objectName);
    check->setChecked(checked);
    box->addWidget(check);
    return check;
}

QPushButton* button(const QString& objectName, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    return b;
}

QLabel* label(const QString& objectName, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    return l;
}

QLineEdit* statusField(const QString& objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setReadOnly(true);
    field->setMaximumWidth(120);
    return field;
}

}  // namespace

Main::Main(QWidget* parent) : QMainWindow(parent) {
    g_instance = this;
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Brenit"));
    buildControls();
    buildMenu();
}

Main::~Main() {
    if (g_instance == this) g_instance = nullptr;
    if (connection_ && db::Database::shared() == connection_.get()) db::Database::setShared(nullptr);
}

Main* Main::instance() { return g_instance; }

db::Database& Main::Con3() {
    db::Database* shared = db::Database::shared();
    Q_ASSERT(shared != nullptr);
    return *shared;
}

void Main::buildControls() {
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);

    // --- selection bar
    auto* selection = new QHBoxLayout;
    Frame3 = new QGroupBox(QStringLiteral("Data Selection"));
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* frame3Layout = new QHBoxLayout(Frame3);
    Option1 = new QRadioButton(QStringLiteral("C"));
    Option2 = new QRadioButton(QStringLiteral("P"));
    Option3 = new QRadioButton(QStringLiteral("All"));
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2->setObjectName(QStringLiteral("Option2"));
    Option3->setObjectName(QStringLiteral("Option3"));
    Option3->setChecked(true);
    for (QRadioButton* option : {Option1, Option2, Option3}) frame3Layout->addWidget(option);
    selection->addWidget(Frame3);

    Frame4 = new QGroupBox;
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto* frame4Layout = new QHBoxLayout(Frame4);
    Option6 = new QRadioButton(QStringLiteral("Margin Only"));
    Option5 = new QRadioButton(QStringLiteral("P/L Only"));
    Option4 = new QRadioButton(QStringLiteral("All"));
    Option6->setObjectName(QStringLiteral("Option6"));
    Option5->setObjectName(QStringLiteral("Option5"));
    Option4->setObjectName(QStringLiteral("Option4"));
    Option4->setChecked(true);
    for (QRadioButton* option : {Option6, Option5, Option4}) frame4Layout->addWidget(option);
    selection->addWidget(Frame4);

    auto* filters = new QGridLayout;
    auto addFilter = [filters](int column, const QString& objectName, const QString& labelName, const QString& caption) {
        auto* field = new QLineEdit;
        field->setObjectName(objectName);
        field->setMaximumWidth(110);
        auto* l = label(labelName, caption);
        l->setBuddy(field);
        filters->addWidget(l, 0, column);
        filters->addWidget(field, 1, column);
        return field;
    };
    Text2 = addFilter(0, QStringLiteral("Text2"), QStringLiteral("Label9"), QStringLiteral("Client Code"));
    Text15 = addFilter(1, QStringLiteral("Text15"), QStringLiteral("Label22"), QStringLiteral("Branch"));
    Text17 = addFilter(2, QStringLiteral("Text17"), QStringLiteral("Label23"), QStringLiteral("Group"));
    Text6 = addFilter(3, QStringLiteral("Text6"), QStringLiteral("Label17"), QStringLiteral("Near Expiry"));
    Text5 = addFilter(4, QStringLiteral("Text5"), QStringLiteral("Label16"), QStringLiteral("Ignore Code"));
    Text26 = new QLineEdit;
    Text27 = new QLineEdit;
    Text26->setObjectName(QStringLiteral("Text26"));
    Text27->setObjectName(QStringLiteral("Text27"));
    Text26->hide();
    Text27->hide();
    selection->addLayout(filters);
    Command1 = button(QStringLiteral("Command1"), QStringLiteral("Show"));
    Command1->setMinimumHeight(40);
    selection->addWidget(Command1);
    selection->addStretch(1);
    outer->addLayout(selection);

    // --- left panel and grid area
    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;

    Frame1 = new QGroupBox(QStringLiteral("Trade Import Status"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frame1Layout = new QGridLayout(Frame1);
    Label10 = label(QStringLiteral("Label10"), QString());
    Label12 = label(QStringLiteral("Label12"), QStringLiteral("Idle"));
    Text3 = statusField(QStringLiteral("Text3"));
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("Pause"));
    Command5 = button(QStringLiteral("Command5"), QStringLiteral("Import"));
    frame1Layout->addWidget(Label10, 0, 0, 1, 2);
    frame1Layout->addWidget(Label12, 1, 0);
    frame1Layout->addWidget(Text3, 1, 1);
    frame1Layout->addWidget(Command2, 2, 0);
    frame1Layout->addWidget(Command5, 2, 1);
    left->addWidget(Frame1);

    Frame2 = new QGroupBox(QStringLiteral("Closing Rate Import Status"));
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* frame2Layout = new QGridLayout(Frame2);
    Label13 = label(QStringLiteral("Label13"), QString());
    Label11 = label(QStringLiteral("Label11"), QStringLiteral("Idle"));
    Text4 = statusField(QStringLiteral("Text4"));
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("Pause"));
    Command6 = button(QStringLiteral("Command6"), QStringLiteral("Import"));
    frame2Layout->addWidget(Label13, 0, 0, 1, 2);
    frame2Layout->addWidget(Label11, 1, 0);
    frame2Layout->addWidget(Text4, 1, 1);
    frame2Layout->addWidget(Command3, 2, 0);
    frame2Layout->addWidget(Command6, 2, 1);
    left->addWidget(Frame2);

    auto* refresh = new QGridLayout;
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("Pause Timer"));
    Label14 = label(QStringLiteral("Label14"), QString());
    Label15 = label(QStringLiteral("Label15"), QStringLiteral("Refreshing...."));
    Label15->setStyleSheet(QStringLiteral("color: blue;"));
    Command8 = button(QStringLiteral("Command8"), QStringLiteral("B Start"));
    Command7 = button(QStringLiteral("Command7"), QStringLiteral("Send SMS"));
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("-"));
    refresh->addWidget(Label14, 0, 0, 1, 2);
    refresh->addWidget(Label15, 1, 0, 1, 2);
    refresh->addWidget(Command4, 2, 0);
    refresh->addWidget(Command8, 2, 1);
    refresh->addWidget(Command7, 3, 0);
    refresh->addWidget(Label5, 3, 1);
    left->addLayout(refresh);

    auto* options = new QGroupBox;
    auto* checks = new QVBoxLayout(options);
    checks->setSpacing(2);
    Check2 = addCheck(checks, QStringLiteral("Check2"), QStringLiteral("Show Working Clients only"), true);
    Check3 = addCheck(checks, QStringLiteral("Check3"), QStringLiteral("Include Option P/L into SPAN"), false);
    Check5 = addCheck(checks, QStringLiteral("Check5"), QStringLiteral("Consider Only Span for Used %"), false);
    Check8 = addCheck(checks, QStringLiteral("Check8"), QStringLiteral("Exclude Option Opening Position"), false);
    auto* tradingCode = new QHBoxLayout;
    Check10 = new QCheckBox(QStringLiteral("Calc Mgn on Trading Code Basis (Show Sep.)"));
    Check10->setObjectName(QStringLiteral("Check10"));
    Check11 = new QCheckBox;
    Check11->setObjectName(QStringLiteral("Check11"));
    Check11->setToolTip(QStringLiteral("Compulsory Consider all Code as PRO"));
    Check11->setEnabled(false);
    tradingCode->addWidget(Check10);
    tradingCode->addWidget(Check11);
    tradingCode->addStretch(1);
    checks->addLayout(tradingCode);
    Check4 = addCheck(checks, QStringLiteral("Check4"), QStringLiteral("Calc Option Value"), false);
    Check6 = addCheck(checks, QStringLiteral("Check6"), QStringLiteral("SHOW SAVED DATA"), false);
    Check1 = addCheck(checks, QStringLiteral("Check1"), QStringLiteral("UserID wise Import"), false);
    Check12 = addCheck(checks, QStringLiteral("Check12"), QStringLiteral("Calc Cross Margin (NSE vs FO)"), false);
    Check9 = addCheck(checks, QStringLiteral("Check9"), QStringLiteral("Update Rate"), false);
    Check7 = addCheck(checks, QStringLiteral("Check7"), QStringLiteral("New"), false);
    Check7->hide();
    Check13 = addCheck(checks, QStringLiteral("Check13"),
                       QStringLiteral("Update Opt Rate = Strikeprice - Fut Rate Where Opt Rate = 0"), true);
    Check13->setToolTip(Check13->text());
    Check14 = addCheck(checks, QStringLiteral("Check14"), QStringLiteral("Save for Comparison"), false);
    left->addWidget(options);
    left->addStretch(1);
    body->addLayout(left, 0);

    auto* right = new QVBoxLayout;
    auto* figures = new QGridLayout;
    struct Figure {
        QLineEdit** field;
        const char* name;
        const char* labelName;
        const char* caption;
    };
    const Figure figureList[] = {
        {&Text7, "Text7", "Label18", "Total Margin"},  {&Text9, "Text9", "Label20", "Used %"},
        {&Text13, "Text13", "Label19", "Used-new %"},  {&Text16, "Text16", "Label1", "Used SPAN%"},
        {&Text10, "Text10", "Label6", "Used Init Mgn%"}, {&Text14, "Text14", "Label21", "Expo BOD"},
        {&Text12, "Text12", "Label8", "Expo%"},        {&Text11, "Text11", "Label7", "Init+Prev Mgn%"},
        {&Text8, "Text8", "Label3", "No Of Trades"},   {&Text1, "Text1", "Label2", "Last Trade Time"},
        {&Text25, "Text25", "Label31", "Last Close Time (BroadCast)"}};
    int column = 0;
    for (const Figure& f : figureList) {
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(f.name));
        field->setMaximumWidth(130);
        auto* l = label(QString::fromLatin1(f.labelName), QString::fromLatin1(f.caption));
        l->setBuddy(field);
        figures->addWidget(l, 0, column);
        figures->addWidget(field, 1, column);
        if (QString::fromLatin1(f.labelName) == QLatin1String("Label19")) Label19 = l;
        *f.field = field;
        ++column;
    }
    Text14->setText(QStringLiteral("0"));
    right->addLayout(figures);

    Grid1 = new GridView;
    Grid1->setObjectName(QStringLiteral("Grid1"));
    GridTotal = new GridView;
    GridTotal->setObjectName(QStringLiteral("GridTotal"));
    right->addWidget(Grid1, 1);
    right->addWidget(GridTotal, 0);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("^ Click on Row Header for Details"));
    Label4->setStyleSheet(QStringLiteral("color: darkblue;"));
    right->addWidget(Label4);

    Frame5 = new QGroupBox(QStringLiteral("Exchange Margin"));
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto* frame5Layout = new QGridLayout(Frame5);
    struct MarginField {
        QLineEdit** field;
        const char* name;
        const char* labelName;
        const char* caption;
        const char* tip;
    };
    const MarginField marginFields[] = {
        {&Text18, "Text18", "Label24", "Deposit", nullptr},
        {&Text19, "Text19", "Label25", "Used Init Mgn", nullptr},
        {&Text22, "Text22", "Label28", "Used Init %", "Init/(Deposit-Exp.)*100"},
        {&Text20, "Text20", "Label26", "Available(Dep.-Init.)", nullptr},
        {&Text21, "Text21", "Label27", "Exp.Mgn.", nullptr},
        {&Text23, "Text23", "Label29", "Used Exp. %", "Exp./(Deposit-Init.)*100"},
        {&Text24, "Text24", "Label30", "MTM", nullptr}};
    column = 0;
    for (const MarginField& f : marginFields) {
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(f.name));
        field->setMaximumWidth(130);
        if (f.tip != nullptr) field->setToolTip(QString::fromLatin1(f.tip));
        auto* l = label(QString::fromLatin1(f.labelName), QString::fromLatin1(f.caption));
        l->setBuddy(field);
        frame5Layout->addWidget(l, 0, column);
        frame5Layout->addWidget(field, 1, column);
        *f.field = field;
        ++column;
    }
    Command9 = button(QStringLiteral("Command9"), QStringLiteral("Save"));
    frame5Layout->addWidget(Command9, 1, column);
    right->addWidget(Frame5);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    for (QTimer** timer : {&TradeTimer, &RateTimer, &DataTimer, &SMSTimer}) {
        *timer = new QTimer(this);
        (*timer)->setInterval(1000);
    }
    TradeTimer->setObjectName(QStringLiteral("TradeTimer"));
    RateTimer->setObjectName(QStringLiteral("RateTimer"));
    DataTimer->setObjectName(QStringLiteral("DataTimer"));
    SMSTimer->setObjectName(QStringLiteral("SMSTimer"));

    resize(1360, 860);
}

void Main::buildMenu() {
    // The menu bar in its order. Every command's action is named after its handler (the
    // action "m_parameters" runs m_parameters_Click). A command whose window is not part of the
    // program yet has no handler and stays unavailable.
    struct Command {
        const char* caption;
        const char* name;
        void (Main::*handler)();
    };
    auto add = [this](QWidget* where, const Command& c) {
        QAction* action = new QAction(QString::fromLatin1(c.caption), where);
        action->setObjectName(QString::fromLatin1(c.name));
        where->addAction(action);
        if (c.handler != nullptr)
            connect(action, &QAction::triggered, this, c.handler);
        else
            action->setEnabled(false);
        return action;
    };
    auto menu = [this, &add](const char* caption, const char* name, std::initializer_list<Command> commands) {
        QMenu* m = menuBar()->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        for (const Command& c : commands) add(m, c);
        return m;
    };

    menuMaster = menu("&Master", "menuMaster",
                      {{"Parameters", "m_parameters", &Main::m_parameters_Click},
                       {"Client Master", "m_clientmaster", nullptr},
                       {"UserID Maintenance", "m_cruser", nullptr},
                       {"Index List", "m_indexlist", nullptr},
                       {"Exposure Margin % Entry/Edit", "m_Expomgn", nullptr},
                       {"SMS Gateway Settings", "m_smssett", nullptr}});
    menuImports = menu("&Imports", "menuImports",
                       {{"UserID File Import", "m_UserImp", nullptr},
                        {"CN File Import", "m_bhavcopy", nullptr},
                        {"MG13 Import", "m_frmmargin", nullptr},
                        {"Position File Import(Exchange)", "m_posimp", nullptr},
                        {"Position File Import(Talwen)", "m_positionImp", nullptr},
                        {"Risk Parametes Import", "m_riskparam", &Main::m_riskparam_Click},
                        {"Financial Import", "m_finimp", nullptr},
                        {"Stock File Import", "m_holdvalimp", nullptr},
                        {"Closing Rate Import", "m_clos_imp", nullptr},
                        {"Exposure Margin % Import", "m_Expomgnimp", nullptr},
                        {"Contract Import", "mnucontractimp", nullptr},
                        {"MPL Import", "FrmMplImport", nullptr},
                        {"Symbol in BAN Period", "m_bansym", nullptr}});
    menuProcess = menu("&Process", "menuProcess",
                       {{"Trade Edit", "m_tradeedit", nullptr},
                        {"Trade Export", "m_tradeexp", nullptr},
                        {"Start Update", "m_update", &Main::m_update_Click},
                        {"Analyze Tables", "analys", nullptr}});
    // "Option Greak" waits for the option Greeks window; "Watch Window" names a window the
    // program does not have.
    menuReports = menu("&Reports", "menuReports",
                       {{"Clientwise Net Position", "m_fonetpos", nullptr},
                        {"Symbolwise Margin(Per Lot)", "m_span_per", nullptr},
                        {"Comparative Margin", "m_compmargin", nullptr},
                        {"Symbolwise Margin", "m_symbolwisemargin", nullptr},
                        {"Margin Tracker", "m_Margin_log", nullptr},
                        {"Turnover Brokerage Report", "trnbrok", nullptr},
                        {"Scripwise Net Position", "m_scripnetpos", nullptr},
                        {"Comparative Position", "m_comp_position", nullptr},
                        {"Modified Trades", "m_Modified_Trades", nullptr},
                        {"MPL Tracker", "mplt", nullptr},
                        {"Max Margin Detail", "MAXMR", nullptr},
                        {"Option Greak", "m_optgreak", nullptr},
                        {"Watch Window", "m_watch", nullptr}});
    for (const Command& c : std::initializer_list<Command>{{"Data Refresh", "m_dataref", nullptr},
                                                           {"Margin Calc", "m_spancal", nullptr},
                                                           {"Obligation", "m_obligation", nullptr},
                                                           {"Missing Rate", "m_missrate", nullptr},
                                                           {"Database Backup", "mnudatabasebackup", nullptr},
                                                           {"&Query", "m_querybld", nullptr},
                                                           {"&Net Position on Expiry", "npoe", nullptr},
                                                           {"Obligation Fut/Opt", "m_futopt", nullptr},
                                                           {"Trade Detail", "m_trddetail", nullptr},
                                                           {"&Exit", "m_exit", &Main::m_exit_Click}})
        add(menuBar(), c);
}

void Main::m_parameters_Click() {
    windows_.show(
        QStringLiteral("Parameter"),
        [this]() -> QWidget* {
            auto* window = new Parameter(Con3(), this);
            try {
                window->Form_Load();
            } catch (const db::DbError& e) {
                functions::ShowError(e);
                delete window;
                return nullptr;
            }
            connect(window, &Parameter::reloaded, this, [this](const functions::SettingsRowControls& controls) {
                Check1->setChecked(controls.userIdImport);
                Check4->setChecked(controls.optionPremium);
                Text7->setText(controls.limitText);
            });
            return window;
        },
        false);
}

void Main::m_riskparam_Click() {
    windows_.show(QStringLiteral("FrmRiskParamFile"), [this]() -> QWidget* { return new FrmRiskParamFile(Con3(), this); },
                  false);
}

void Main::m_update_Click() { schema::StartUpdate(Con3()); }

void Main::layoutGrids() { LiveGridView::layoutGrids(*Grid1, *GridTotal); }

bool Main::Form_Load(const db::ConnectionSettings& settings) {
    fodb = settings.serviceAlias;
    dbuser = settings.user;
    std::unique_ptr<db::Database> connection;
    try {
        connection = db::Database::open(settings, QStringLiteral("Con3"));
    } catch (const db::DbError& e) {
        functions::ShowError(e);
        return false;
    }
    return Form_Load(std::move(connection));
}

bool Main::Form_Load(std::unique_ptr<db::Database> connection) {
    connection_ = std::move(connection);
    if (fodb.isEmpty()) fodb = connection_->settings().serviceAlias;
    if (dbuser.isEmpty()) dbuser = connection_->settings().user;
    db::Database::setShared(connection_.get());
    db::Database& db = *connection_;
    try {
        BusyCursor busy;
        functions::gCurDate = dates::toText(Clock::current().today());
        // The tables are made ready first: on a new database the company row's table is one of
        // those the preparation creates.
        schema::PrepareDatabase(db);
        if (const std::optional<QString> company = functions::ReadCompanyName(db)) {
            setWindowTitle(QStringLiteral("BRENIT ver 05.03.18 ( ") + *company + QStringLiteral(" )"));
            functions::gCompanyName = *company;
        }
        layoutGrids();
        const functions::SettingsRowControls controls = functions::LoadProgramSettings(db);
        Check1->setChecked(controls.userIdImport);
        Text7->setText(controls.limitText);
        Text18->setText(controls.depositText);
        Check4->setChecked(controls.optionPremium);
    } catch (const std::exception& e) {
        functions::ShowError(e);
        db::Database::setShared(nullptr);
        connection_.reset();
        return false;
    }

    liveGrid_ = new LiveGridView(LiveGridControls::of(*this), this);
    refresh_ = std::make_unique<LiveMarginRefresh>(db, static_cast<RefreshStatus&>(*this), refreshStages());
    cycle_ = new OnlineCycle(db, *this, this);
    connectCycle();
    cycle_->start();
    functions::gSmsCountdown = 300;
    for (QTimer* timer : {TradeTimer, RateTimer, DataTimer, SMSTimer}) timer->start();
    return true;
}

void Main::connectCycle() {
    using Timer = OnlineCycle::Timer;
    auto labelFor = [this](Timer timer) -> QLabel* {
        switch (timer) {
        case Timer::Trade: return Label10;
        case Timer::Rate: return Label13;
        case Timer::Data: return Label14;
        case Timer::Sms: break;
        }
        return Label5;
    };
    auto timerFor = [this](Timer timer) -> QTimer* {
        switch (timer) {
        case Timer::Trade: return TradeTimer;
        case Timer::Rate: return RateTimer;
        case Timer::Data: return DataTimer;
        case Timer::Sms: break;
        }
        return SMSTimer;
    };
    connect(cycle_, &OnlineCycle::labelChanged, this, [labelFor](Timer timer, const QString& text) {
        QLabel* l = labelFor(timer);
        l->setText(text);
        l->repaint();
    });
    connect(cycle_, &OnlineCycle::enabledChanged, this, [timerFor](Timer timer, bool enabled) {
        QTimer* t = timerFor(timer);
        if (enabled)
            t->start();
        else
            t->stop();
    });
    connect(cycle_, &OnlineCycle::pauseCaptionChanged, this, [this](Timer timer, const QString& caption) {
        QPushButton* b = timer == Timer::Trade ? Command2 : timer == Timer::Rate ? Command3 : Command4;
        b->setText(caption);
    });
    connect(cycle_, &OnlineCycle::smsControlsVisibleChanged, this, [this](bool visible) {
        Label5->setVisible(visible);
        Command7->setVisible(visible);
    });
    connect(cycle_, &OnlineCycle::jobDeferred, this, [this](const QString& job) {
        if (buttonJob_) msg::show(job + QStringLiteral(" waits: another job is running."), QStringLiteral("Message"));
        statusBar()->showMessage(job + QStringLiteral(" waits for the running job to end."), 5000);
    });

    connect(TradeTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickTrade);
    connect(RateTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickRate);
    connect(DataTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickData);
    connect(SMSTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickSms);

    auto fromButton = [this](auto action) {
        return [this, action] {
            buttonJob_ = true;
            action();
            buttonJob_ = false;
        };
    };
    connect(Command2, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Trade); });
    connect(Command3, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Rate); });
    connect(Command4, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Data); });
    connect(Command5, &QPushButton::clicked, this, fromButton([this] { cycle_->importTradeNow(); }));
    connect(Command6, &QPushButton::clicked, this, fromButton([this] { cycle_->importRateNow(); }));
    connect(Command7, &QPushButton::clicked, this, fromButton([this] { cycle_->sendSmsNow(); }));
    connect(Command1, &QPushButton::clicked, this, fromButton([this] { Command1_Click(); }));
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(Check10, &QCheckBox::clicked, this, [this] { Check10_Click(); });
    connect(Check6, &QCheckBox::toggled, cycle_, &OnlineCycle::setShowSavedData);
    connect(Check9, &QCheckBox::toggled, cycle_, &OnlineCycle::setUpdateRate);
    connect(Check13, &QCheckBox::toggled, cycle_, &OnlineCycle::setRepairOptions);
    cycle_->setShowSavedData(Check6->isChecked());
    cycle_->setUpdateRate(Check9->isChecked());
    cycle_->setRepairOptions(Check13->isChecked());
}

void Main::notAvailable(const QString& what, bool ask) {
    const QString text = what + QStringLiteral(" is not available yet.");
    statusBar()->showMessage(text, 10000);
    if (ask) msg::show(text, QStringLiteral("Message"), msg::Icon::Information);
}

namespace {

// The trade frame's status label and counter. The import runs in one transaction, so the
// window only repaints them; it takes no other input until the import returns.
class TradeFrameStatus final : public TradeImportStatus {
public:
    TradeFrameStatus(QLabel* state, QLineEdit* count) : state_(state), count_(count) {}
    void showState(const QString& text) override {
        state_->setText(text);
        state_->repaint();
    }
    void showCount(const QString& text) override {
        count_->setText(text);
        count_->repaint();
    }

private:
    QLabel* state_;
    QLineEdit* count_;
};

}  // namespace

void Main::FOimport() {
    TradeFrameStatus status(Label12, Text3);
    const TradeImportResult result =
        TradeImporter(Con3()).FOimport(TradeImportRequest::fromSettings(Check1->isChecked()), status);
    if (!result.fotable.isEmpty()) fotable = result.fotable;
}

void Main::runTradeImport(TradeImportVariant variant) {
    switch (variant) {
    case TradeImportVariant::LineByLine: FOimport(); return;
    case TradeImportVariant::Loader:
    case TradeImportVariant::LoaderQuental:
        notAvailable(QStringLiteral("The bulk-loader trade import"), buttonJob_);
        return;
    }
}

void Main::runRateImport(RateImportVariant variant) {
    switch (variant) {
    case RateImportVariant::LineByLine: notAvailable(QStringLiteral("The rate import"), buttonJob_); return;
    case RateImportVariant::Loader: notAvailable(QStringLiteral("The bulk-loader rate import"), buttonJob_); return;
    case RateImportVariant::Broadcast: notAvailable(QStringLiteral("The broadcast rate import"), buttonJob_); return;
    }
}

void Main::runRefresh() { Command1_Click(); }

void Main::sendTradeSms() { notAvailable(QStringLiteral("The trade SMS"), buttonJob_); }

RefreshRequest Main::refreshRequest() const {
    RefreshRequest request;
    request.showSavedData = Check6->isChecked();
    request.scope = Option5->isChecked()   ? RefreshScope::ProfitLossOnly
                    : Option6->isChecked() ? RefreshScope::MarginOnly
                                           : RefreshScope::All;
    request.clientCode = Text2->text();
    request.selection = Option1->isChecked()   ? ClientSelection::Clients
                        : Option2->isChecked() ? ClientSelection::Pro
                                               : ClientSelection::All;
    request.tradingCodeBasis = Check10->isChecked();
    request.allCodesAsPro = Check11->isChecked();
    request.saveForComparison = Check14->isChecked();
    request.calcOptionValue = Check4->isChecked();
    return request;
}

RefreshStages Main::refreshStages() {
    // The site's client codes: those that get the cross-margin benefit, and the one that besides
    // the member id keeps no peak margin (both empty unless the settings file names them).
    const AppSettings site;
    const QStringList benefitClients = site.value(QStringLiteral("refresh/crossMarginClients")).toStringList();
    const QString peakExcluded = site.value(QStringLiteral("refresh/peakExcludedClient")).toString();

    RefreshStages stages = computingStages(benefitClients, peakExcluded);
    stages.fillGrid = [this](const RefreshContext& c) { liveGrid_->fillGrid(c.db); };
    stages.sortGrid = [this](const RefreshContext&) { liveGrid_->Grid_sort(); };
    stages.showGridTotals = [this](const RefreshContext& c) {
        liveGrid_->ShowGridTotal();
        liveGrid_->showStatus(c.db, c.businessDate);
    };
    stages.exchangeSummary = [this](const RefreshContext& c) { liveGrid_->showExchangeSummary(c.db); };
    return stages;
}

void Main::setRefreshLabel(const QString& text) {
    Label15->setText(text);
    Label15->repaint();
}

void Main::setSmsTimerEnabled(bool enabled) {
    if (enabled)
        SMSTimer->start();
    else
        SMSTimer->stop();
}

void Main::repaintGrid() { Grid1->viewport()->repaint(); }

void Main::Command1_Click() {
    const RefreshResult result = refresh_->run(refreshRequest());
    if (result.outcome == RefreshOutcome::Busy) {
        statusBar()->showMessage(QStringLiteral("The refresh waits: another job is running."), 5000);
        return;
    }
    if (result.nearExpiries) {
        Text6->setText(result.nearExpiries->text6);
        Text26->setText(result.nearExpiries->text26);
        Text27->setText(result.nearExpiries->text27);
    }
}

void Main::Check10_Click() { Check11->setEnabled(LiveMarginRefresh::check11Enabled(Check10->isChecked())); }

void Main::Command9_Click() {
    const std::optional<double> deposit = functions::ParseAmount(Text18->text());
    if (!deposit) {
        msg::show(QStringLiteral("Enter the deposit as a number."), QStringLiteral("Validate"), msg::Icon::Information);
        Text18->setFocus();
        return;
    }
    try {
        mainstore::saveDeposit(*connection_, *deposit);
    } catch (const db::DbError& e) {
        functions::ShowError(e);
        return;
    }
    msg::show(QStringLiteral("Deposit Update"), QStringLiteral("Alert"), msg::Icon::Information);
}

void Main::Command8_Click() {
    AppSettings settings;
    startReceiver(receiverProgramPath(settings.receiverProgram(), QCoreApplication::applicationDirPath()), fodb);
}

void Main::closeConnection() {
    for (QTimer* timer : {TradeTimer, RateTimer, DataTimer, SMSTimer}) timer->stop();
    if (db::Database::shared() == connection_.get()) db::Database::setShared(nullptr);
    connection_.reset();
}

void Main::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        event->accept();
        return;
    }
    if (msg::show(QStringLiteral("LOGOUT"), QStringLiteral("Confirm"), msg::Icon::Question, msg::Buttons::YesNo) !=
        msg::Answer::Yes) {
        event->ignore();
        return;
    }
    closeConnection();
    event->accept();
}

void Main::m_exit_Click() {
    exiting_ = true;
    closeConnection();
    QApplication::closeAllWindows();
    QApplication::quit();
}
