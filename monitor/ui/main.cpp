#include "monitor/ui/main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "core/appsettings.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/messagesink.h"
#include "core/numbers.h"
#include "core/outcome.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/controls.h"
#include "core/ui/parameterwindow.h"
#include "margin/ui/margincalculatorwindow.h"
#include "monitor/mainstore.h"
#include "monitor/rates/rateimport.h"
#include "monitor/startup.h"
#include "monitor/trades/bulktradeimport.h"
#include "monitor/trades/tradeimport.h"
#include "monitor/ui/clientdetail.h"
#include "monitor/ui/livegridview.h"
#include "monitor/ui/mainmenu.h"

using ui::ParameterWindow;

namespace monitor {

namespace {

Main* g_instance = nullptr;

// A box under its caption: the box's and the caption's names, the caption, a tool tip, and
// the member that keeps the caption when the window needs it later.
struct CaptionedBox {
    QLineEdit* Main::*box;
    const char* name;
    const char* labelName;
    const char* caption;
    const char* tip = nullptr;
    QLabel* Main::*label = nullptr;
};

// The boxes under their captions, one column each, in a two-row grid; returns the next column.
int placeCaptionedBoxes(Main& window, QGridLayout* grid, std::initializer_list<CaptionedBox> boxes,
                        int maximumWidth) {
    int column = 0;
    for (const CaptionedBox& b : boxes) {
        QLineEdit* box = window.*b.box = controls::textBox(QString::fromLatin1(b.name));
        box->setMaximumWidth(maximumWidth);
        if (b.tip != nullptr) box->setToolTip(QString::fromLatin1(b.tip));
        QLabel* caption = controls::label(QString::fromLatin1(b.labelName), QString::fromLatin1(b.caption));
        if (b.label != nullptr) window.*b.label = caption;
        caption->setBuddy(box);
        grid->addWidget(caption, 0, column);
        grid->addWidget(box, 1, column);
        ++column;
    }
    return column;
}

// A row of widgets that wraps onto further lines, in order, when the width runs out; each line
// is bottom-aligned and as tall as its tallest widget. It takes as few lines as the width
// allows and spreads the widgets evenly over them. A widget gets its size hint's width when
// its line has the room, else less, but never less than its minimum: the row never cuts a
// widget. It needs at most `maxLines` lines: its minimum width is the narrowest at which the
// widgets fit on that many, so the window can shrink that far and no further.
class WrappingRow final : public QLayout {
public:
    explicit WrappingRow(int maxLines, QWidget* parent = nullptr) : QLayout(parent), maxLines_(maxLines) {
        setSpacing(6);
    }
    ~WrappingRow() override {
        while (QLayoutItem* item = WrappingRow::takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= items_.size()) return nullptr;
        invalidate();
        return items_.takeAt(index);
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        return linesHeight(lines(width - m.left() - m.right())) + m.top() + m.bottom();
    }
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        const int width = narrowestFor(maxLines_);
        return {width + m.left() + m.right(), linesHeight(breakAt(width)) + m.top() + m.bottom()};
    }
    QSize sizeHint() const override {
        // Everything on one line at its size hint, unless that is narrower than the minimum.
        const QMargins m = contentsMargins();
        const QList<QLayoutItem*> shown = visible();
        int width = 0;
        for (QLayoutItem* item : shown) width += item->sizeHint().width();
        width += gap() * std::max<qsizetype>(0, shown.size() - 1);
        width = std::max(width + m.left() + m.right(), minimumSize().width());
        return {width, heightForWidth(width)};
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const QRect area = rect.marginsRemoved(contentsMargins());
        int y = area.y();
        for (const QList<QLayoutItem*>& line : lines(area.width())) {
            // Each widget gets its minimum and a share of the room left, up to its size hint.
            int least = gap() * int(line.size() - 1);
            int wanted = least;
            for (QLayoutItem* item : line) {
                least += item->minimumSize().width();
                wanted += std::max(item->sizeHint().width(), item->minimumSize().width());
            }
            const double share =
                wanted > least ? std::clamp(double(area.width() - least) / double(wanted - least), 0.0, 1.0)
                               : 1.0;
            const int height = lineHeight(line);
            int x = area.x();
            for (QLayoutItem* item : line) {
                const int minimum = item->minimumSize().width();
                const int hint = std::max(item->sizeHint().width(), minimum);
                const int width = minimum + int(double(hint - minimum) * share);
                const int itemHeight =
                    std::min(height, std::max(item->sizeHint().height(), item->minimumSize().height()));
                item->setGeometry(QRect(x, y + height - itemHeight, width, itemHeight));
                x += width + gap();
            }
            y += height + gap();
        }
    }

private:
    int gap() const { return std::max(spacing(), 0); }

    QList<QLayoutItem*> visible() const {
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) shown.append(item);
        return shown;
    }

    // The widgets in lines at a width, filled one after the other by their minimum widths.
    QList<QList<QLayoutItem*>> breakAt(int width) const {
        QList<QList<QLayoutItem*>> result;
        int used = 0;
        for (QLayoutItem* item : visible()) {
            const int w = item->minimumSize().width();
            if (result.isEmpty() || used + gap() + w > width) {
                result.append({item});
                used = w;
            } else {
                result.last().append(item);
                used += gap() + w;
            }
        }
        return result;
    }

    // The narrowest width at which the widgets fit on `count` lines (never narrower than the
    // widest of them).
    int narrowestFor(int count) const {
        int low = 0;
        int high = 0;
        for (QLayoutItem* item : visible()) {
            low = std::max(low, item->minimumSize().width());
            high += item->minimumSize().width() + gap();
        }
        high = std::max(low, high);
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (breakAt(middle).size() <= count)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    // As few lines as the width allows, with the widgets spread evenly over them.
    QList<QList<QLayoutItem*>> lines(int width) const {
        const qsizetype count = breakAt(width).size();
        return breakAt(std::min(width, narrowestFor(int(count))));
    }

    static int lineHeight(const QList<QLayoutItem*>& line) {
        int height = 0;
        for (QLayoutItem* item : line)
            height = std::max({height, item->sizeHint().height(), item->minimumSize().height()});
        return height;
    }
    int linesHeight(const QList<QList<QLayoutItem*>>& all) const {
        int height = 0;
        for (const QList<QLayoutItem*>& line : all) height += lineHeight(line);
        return height + gap() * std::max<int>(0, int(all.size()) - 1);
    }

    int maxLines_;
    QList<QLayoutItem*> items_;
};

// The left-hand column: it scrolls up and down when the window is too short for it, and is
// always as wide as its contents need beside the scroll bar, so nothing in it is cut at the side.
class ScrollingColumn final : public QScrollArea {
public:
    explicit ScrollingColumn(QWidget* contents) {
        setObjectName(QStringLiteral("leftColumn"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        setWidget(contents);
        contents->installEventFilter(this);
    }

    QSize minimumSizeHint() const override {
        return {besideScrollBar(widget()->minimumSizeHint().width()), 4 * fontMetrics().height()};
    }
    QSize sizeHint() const override {
        const QSize contents = widget()->sizeHint();
        return {besideScrollBar(contents.width()), contents.height() + 2 * frameWidth()};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The contents' layout changed (a longer countdown, say): the column's width follows.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int besideScrollBar(int contents) const {
        return contents + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    }
};

// A caption over its box, as one widget of a wrapping row.
QWidget* captioned(QLabel* caption, QLineEdit* box) {
    auto* pair = new QWidget;
    auto* column = new QVBoxLayout(pair);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(caption);
    column->addWidget(box);
    return pair;
}

// Figure boxes under their captions, each pair one widget of the row, in the order given.
void placeCaptionedFigures(Main& window, QLayout* row, std::initializer_list<CaptionedBox> boxes,
                           int restingWidth) {
    for (const CaptionedBox& b : boxes) {
        ui::FigureBox* box = controls::figureBox(QString::fromLatin1(b.name), restingWidth);
        window.*b.box = box;
        if (b.tip != nullptr) box->setTip(QString::fromLatin1(b.tip));
        QLabel* caption = controls::label(QString::fromLatin1(b.labelName), QString::fromLatin1(b.caption));
        if (b.label != nullptr) window.*b.label = caption;
        caption->setBuddy(box);
        row->addWidget(captioned(caption, box));
    }
}

// An import's status frame: its countdown over the state and counter, "Pause" and "Import".
QGroupBox* importFrame(QGroupBox* frame, QLabel* countdown, QLabel* state, QLineEdit* count,
                       QPushButton* pause, QPushButton* import) {
    auto* grid = new QGridLayout(frame);
    grid->addWidget(countdown, 0, 0, 1, 2);
    grid->addWidget(state, 1, 0);
    grid->addWidget(count, 1, 1);
    grid->addWidget(pause, 2, 0);
    grid->addWidget(import, 2, 1);
    return frame;
}

// The trade import's state and counter, passed on by the job's progress: the window shows them
// in the trade frame (Label12, Text3).
class TradeProgressStatus final : public TradeImportStatus {
public:
    explicit TradeProgressStatus(core::Progress& progress) : progress_(progress) {}
    void showState(const QString& text) override {
        state_ = text;
        show();
    }
    void showCount(const QString& text) override {
        progress_.setValue(text.isEmpty() ? -1 : text.toLongLong());
    }
    // "Idle (1 unfinished line left for the next import)": the desk sees that the terminal is
    // still writing the file, without a box on every tick.
    void showNote(const QString& text) override {
        note_ = text;
        show();
    }

private:
    void show() {
        progress_.setStatus(note_.isEmpty() ? state_ : QStringLiteral("%1 (%2)").arg(state_, note_));
    }

    core::Progress& progress_;
    QString state_;
    QString note_;
};

// The refresh's label, passed on by the job's progress (Label15). The window stops the SMS
// timer while the refresh job runs and shows the grid when it has ended.
class RefreshProgressStatus final : public RefreshStatus {
public:
    explicit RefreshProgressStatus(core::Progress& progress) : progress_(progress) {}
    void setRefreshLabel(const QString& text) override { progress_.setStatus(text); }
    void setSmsTimerEnabled(bool) override {}
    void repaintGrid() override {}

private:
    core::Progress& progress_;
};

// A job that is not built yet says so.
CycleJob notAvailable(const QString& what) {
    return CycleJob{[what](db::Database&, core::Progress&) {
                        core::Outcome outcome;
                        outcome.addMessage(what + QStringLiteral(" is not available yet."),
                                           QStringLiteral("Message"), msg::Icon::Information);
                        return outcome;
                    },
                    {}};
}

}  // namespace

namespace {

// The rate import of the variant the settings choose (RateImport, RateImport_New, RateImport_BR),
// on the job's own connection; the state shows in Label11, the lines read in Text4.
CycleJob rateImportJob(RateImportVariant variant) {
    const RateImportRequest request = RateImportRequest::fromSettings();
    return CycleJob{[request, variant](db::Database& db, core::Progress& progress) {
                        RateImporter importer(db);
                        const RateImportResult result =
                            variant == RateImportVariant::Broadcast
                                ? importer.RateImport_BR(request.businessDate, progress)
                            : variant == RateImportVariant::Loader
                                ? importer.RateImport_New(request, progress)
                                : importer.RateImport(request, progress);
                        return result.report;
                    },
                    {}};
}

}  // namespace

// The online cycle's jobs: the trade imports (line by line and through the loader), the rate
// imports and the refresh; the others are not built yet and say so.
class Main::CycleJobs final : public OnlineJobs {
public:
    explicit CycleJobs(Main& window) : w_(window) {}

    CycleJob tradeImport(TradeImportVariant variant) override {
        if (variant == TradeImportVariant::LineByLine) return w_.tradeImportJob();
        return bulkTradeImportJob(variant == TradeImportVariant::Loader ? BulkTradeForm::Refusing
                                                                        : BulkTradeForm::Lenient);
    }
    // Main.FOImport_New (Refusing) and Main.FOImport_New_new (Lenient), with "Update Rate".
    CycleJob bulkTradeImportJob(BulkTradeForm form) {
        const TradeImportRequest request = TradeImportRequest::fromSettings(w_.Check1->isChecked());
        const bool updateRate = w_.Check9->isChecked();
        auto table = std::make_shared<QString>();
        return CycleJob{[form, request, updateRate, table](db::Database& db, core::Progress& progress) {
                            TradeProgressStatus status(progress);
                            BulkTradeImportResult result =
                                BulkTradeImporter(db).run(form, request, updateRate, status);
                            *table = result.fotable;
                            return result.report;
                        },
                        [this, table](const core::Outcome&) {
                            if (!table->isEmpty()) w_.fotable = *table;
                        }};
    }
    CycleJob rateImport(RateImportVariant variant) override { return rateImportJob(variant); }
    CycleJob refresh() override { return w_.refreshJob(); }
    CycleJob tradeSms() override { return notAvailable(QStringLiteral("The trade SMS")); }

private:
    Main& w_;
};

Main::Main(QWidget* parent) : QMainWindow(parent) {
    g_instance = this;
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Brenit"));
    buildControls();
    buildMenu();
}

Main::~Main() {
    if (g_instance == this) g_instance = nullptr;
    stopJobs();
    if (connection_ && db::Database::shared() == connection_.get()) db::Database::setShared(nullptr);
}

Main* Main::instance() {
    return g_instance;
}

db::Database& Main::Con3() {
    db::Database* shared = db::Database::shared();
    Q_ASSERT(shared != nullptr);
    return *shared;
}

// --- the panels --------------------------------------------------------------------------------

void Main::buildControls() {
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addLayout(selectionBar());

    auto* leftPanel = new QWidget;
    auto* left = new QVBoxLayout(leftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    Frame1 = controls::groupBox(QStringLiteral("Frame1"), QStringLiteral("Trade Import Status"));
    Label10 = controls::label(QStringLiteral("Label10"), QString());
    Label12 = controls::label(QStringLiteral("Label12"), QStringLiteral("Idle"));
    Text3 = controls::statusField(QStringLiteral("Text3"));
    Command2 = controls::button(QStringLiteral("Command2"), QStringLiteral("Pause"));
    Command5 = controls::button(QStringLiteral("Command5"), QStringLiteral("Import"));
    left->addWidget(importFrame(Frame1, Label10, Label12, Text3, Command2, Command5));
    Frame2 = controls::groupBox(QStringLiteral("Frame2"), QStringLiteral("Closing Rate Import Status"));
    Label13 = controls::label(QStringLiteral("Label13"), QString());
    Label11 = controls::label(QStringLiteral("Label11"), QStringLiteral("Idle"));
    Text4 = controls::statusField(QStringLiteral("Text4"));
    Command3 = controls::button(QStringLiteral("Command3"), QStringLiteral("Pause"));
    Command6 = controls::button(QStringLiteral("Command6"), QStringLiteral("Import"));
    left->addWidget(importFrame(Frame2, Label13, Label11, Text4, Command3, Command6));
    left->addLayout(refreshControls());
    left->addWidget(optionsPanel());
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addLayout(figuresRow());
    Grid1 = new ui::GridView;
    Grid1->setObjectName(QStringLiteral("Grid1"));
    GridTotal = new ui::GridView;
    GridTotal->setObjectName(QStringLiteral("GridTotal"));
    right->addWidget(Grid1, 1);
    right->addWidget(GridTotal, 0);
    Label4 = controls::label(QStringLiteral("Label4"), QStringLiteral("^ Click on Row Header for Details"));
    Label4->setStyleSheet(QStringLiteral("color: darkblue;"));
    right->addWidget(Label4);
    right->addWidget(exchangeMarginPanel());

    // The grid takes whatever room is left; the left-hand column scrolls when the window is too
    // short for it, and the figures wrap onto more lines when it is too narrow for them.
    auto* body = new QHBoxLayout;
    body->addWidget(new ScrollingColumn(leftPanel), 0);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);
    // The second and third near expiries are kept out of sight.
    for (QLineEdit* hidden : {Text26, Text27}) {
        hidden->setParent(central);
        hidden->hide();
    }
    buildTimers();
    QSize size(1360, 860);
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size());
    resize(size);
}

// The selection bar: "Data Selection", the scope, the filters and "Show".
QLayout* Main::selectionBar() {
    auto* bar = new QHBoxLayout;
    Frame3 = controls::groupBox(QStringLiteral("Frame3"), QStringLiteral("Data Selection"));
    Option1 = controls::radio(QStringLiteral("Option1"), QStringLiteral("C"));
    Option2 = controls::radio(QStringLiteral("Option2"), QStringLiteral("P"));
    Option3 = controls::radio(QStringLiteral("Option3"), QStringLiteral("All"), true);
    auto* selection = new QHBoxLayout(Frame3);
    for (QRadioButton* option : {Option1, Option2, Option3}) selection->addWidget(option);
    bar->addWidget(Frame3);

    Frame4 = controls::groupBox(QStringLiteral("Frame4"));
    Option6 = controls::radio(QStringLiteral("Option6"), QStringLiteral("Margin Only"));
    Option5 = controls::radio(QStringLiteral("Option5"), QStringLiteral("P/L Only"));
    Option4 = controls::radio(QStringLiteral("Option4"), QStringLiteral("All"), true);
    auto* scope = new QHBoxLayout(Frame4);
    for (QRadioButton* option : {Option6, Option5, Option4}) scope->addWidget(option);
    bar->addWidget(Frame4);

    auto* filters = new QGridLayout;
    placeCaptionedBoxes(*this, filters,
                        {{&Main::Text2, "Text2", "Label9", "Client Code"},
                         {&Main::Text15, "Text15", "Label22", "Branch"},
                         {&Main::Text17, "Text17", "Label23", "Group"},
                         {&Main::Text6, "Text6", "Label17", "Near Expiry"},
                         {&Main::Text5, "Text5", "Label16", "Ignore Code"}},
                        110);
    Text26 = controls::textBox(QStringLiteral("Text26"));
    Text27 = controls::textBox(QStringLiteral("Text27"));
    bar->addLayout(filters);

    Command1 = controls::button(QStringLiteral("Command1"), QStringLiteral("Show"));
    Command1->setMinimumHeight(40);
    bar->addWidget(Command1);
    bar->addStretch(1);
    return bar;
}

// The refresh's countdown and status, "Pause Timer", "B Start" and the SMS controls.
QLayout* Main::refreshControls() {
    Command4 = controls::button(QStringLiteral("Command4"), QStringLiteral("Pause Timer"));
    Label14 = controls::label(QStringLiteral("Label14"), QString());
    Label15 = controls::label(QStringLiteral("Label15"), QStringLiteral("Refreshing...."));
    Label15->setStyleSheet(QStringLiteral("color: blue;"));
    Command8 = controls::button(QStringLiteral("Command8"), QStringLiteral("B Start"));
    Command7 = controls::button(QStringLiteral("Command7"), QStringLiteral("Send SMS"));
    Label5 = controls::label(QStringLiteral("Label5"), QStringLiteral("-"));
    auto* grid = new QGridLayout;
    grid->addWidget(Label14, 0, 0, 1, 2);
    grid->addWidget(Label15, 1, 0, 1, 2);
    grid->addWidget(Command4, 2, 0);
    grid->addWidget(Command8, 2, 1);
    grid->addWidget(Command7, 3, 0);
    grid->addWidget(Label5, 3, 1);
    return grid;
}

// The refresh's options, one check box a line.
QGroupBox* Main::optionsPanel() {
    auto* panel = new QGroupBox;
    auto* checks = new QVBoxLayout(panel);
    checks->setSpacing(2);
    auto add = [checks](const QString& name, const QString& caption, bool checked = false) {
        QCheckBox* check = controls::checkBox(name, caption, checked);
        checks->addWidget(check);
        return check;
    };
    Check2 = add(QStringLiteral("Check2"), QStringLiteral("Show Working Clients only"), true);
    Check3 = add(QStringLiteral("Check3"), QStringLiteral("Include Option P/L into SPAN"));
    Check5 = add(QStringLiteral("Check5"), QStringLiteral("Consider Only Span for Used %"));
    Check8 = add(QStringLiteral("Check8"), QStringLiteral("Exclude Option Opening Position"));
    Check10 = controls::checkBox(QStringLiteral("Check10"),
                                 QStringLiteral("Calc Mgn on Trading Code Basis (Show Sep.)"));
    Check11 = controls::checkBox(QStringLiteral("Check11"), QString());
    Check11->setToolTip(QStringLiteral("Compulsory Consider all Code as PRO"));
    Check11->setEnabled(false);
    auto* tradingCode = new QHBoxLayout;
    tradingCode->addWidget(Check10);
    tradingCode->addWidget(Check11);
    tradingCode->addStretch(1);
    checks->addLayout(tradingCode);
    Check4 = add(QStringLiteral("Check4"), QStringLiteral("Calc Option Value"));
    Check6 = add(QStringLiteral("Check6"), QStringLiteral("SHOW SAVED DATA"));
    Check1 = add(QStringLiteral("Check1"), QStringLiteral("UserID wise Import"));
    Check12 = add(QStringLiteral("Check12"), QStringLiteral("Calc Cross Margin (NSE vs FO)"));
    Check9 = add(QStringLiteral("Check9"), QStringLiteral("Update Rate"));
    Check7 = add(QStringLiteral("Check7"), QStringLiteral("New"));
    Check7->hide();
    Check13 = add(QStringLiteral("Check13"),
                  QStringLiteral("Update Opt Rate = Strikeprice - Fut Rate Where Opt Rate = 0"), true);
    Check13->setToolTip(Check13->text());
    Check14 = add(QStringLiteral("Check14"), QStringLiteral("Save for Comparison"));
    return panel;
}

// The figures over the grid, each under its caption ("Used-new %" and its caption are hidden
// for one client firm). Each box shows its whole figure; the row wraps when it runs out of width.
QLayout* Main::figuresRow() {
    auto* row = new WrappingRow(3);
    placeCaptionedFigures(*this, row,
                          {{&Main::Text7, "Text7", "Label18", "Total Margin"},
                           {&Main::Text9, "Text9", "Label20", "Used %"},
                           {&Main::Text13, "Text13", "Label19", "Used-new %", nullptr, &Main::Label19},
                           {&Main::Text16, "Text16", "Label1", "Used SPAN%"},
                           {&Main::Text10, "Text10", "Label6", "Used Init Mgn%"},
                           {&Main::Text14, "Text14", "Label21", "Expo BOD"},
                           {&Main::Text12, "Text12", "Label8", "Expo%"},
                           {&Main::Text11, "Text11", "Label7", "Init+Prev Mgn%"},
                           {&Main::Text8, "Text8", "Label3", "No Of Trades"},
                           {&Main::Text1, "Text1", "Label2", "Last Trade Time"},
                           {&Main::Text25, "Text25", "Label31", "Last Close Time (BroadCast)"}},
                          130);
    Text14->setText(QStringLiteral("0"));
    return row;
}

// "Exchange Margin": the deposit and what the exchange's margins use of it, with "Save". The
// boxes show their whole figures and wrap like the figures over the grid.
QGroupBox* Main::exchangeMarginPanel() {
    Frame5 = controls::groupBox(QStringLiteral("Frame5"), QStringLiteral("Exchange Margin"));
    auto* row = new WrappingRow(3, Frame5);
    placeCaptionedFigures(*this, row,
                          {{&Main::Text18, "Text18", "Label24", "Deposit"},
                           {&Main::Text19, "Text19", "Label25", "Used Init Mgn"},
                           {&Main::Text22, "Text22", "Label28", "Used Init %", "Init/(Deposit-Exp.)*100"},
                           {&Main::Text20, "Text20", "Label26", "Available(Dep.-Init.)"},
                           {&Main::Text21, "Text21", "Label27", "Exp.Mgn."},
                           {&Main::Text23, "Text23", "Label29", "Used Exp. %", "Exp./(Deposit-Init.)*100"},
                           {&Main::Text24, "Text24", "Label30", "MTM"}},
                          130);
    Command9 = controls::button(QStringLiteral("Command9"), QStringLiteral("Save"));
    row->addWidget(Command9);
    return Frame5;
}

// The online cycle's four one-second timers; they start once the start-up has succeeded.
void Main::buildTimers() {
    QTimer* Main::*const timers[] = {&Main::TradeTimer, &Main::RateTimer, &Main::DataTimer, &Main::SMSTimer};
    const char* const names[] = {"TradeTimer", "RateTimer", "DataTimer", "SMSTimer"};
    for (int i = 0; i < 4; ++i) {
        QTimer* timer = this->*timers[i] = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(names[i]));
        timer->setInterval(1000);
    }
}

// The menu bar from its rows; a command without an action stays unavailable.
void Main::buildMenu() {
    for (const mainmenu::Menu& menu : mainmenu::menus()) {
        QWidget* where = menuBar();
        if (!menu.caption.isEmpty()) {
            QMenu* m = menuBar()->addMenu(menu.caption);
            m->setObjectName(menu.name);
            where = m;
        }
        for (const mainmenu::Command& command : menu.commands) {
            auto* action = new QAction(command.caption, where);
            action->setObjectName(command.name);
            where->addAction(action);
            if (command.run)
                connect(action, &QAction::triggered, this, [this, run = command.run] { run(*this); });
            else
                action->setEnabled(false);
        }
    }
    menuMaster = menuBar()->findChild<QMenu*>(QStringLiteral("menuMaster"));
    menuImports = menuBar()->findChild<QMenu*>(QStringLiteral("menuImports"));
    menuProcess = menuBar()->findChild<QMenu*>(QStringLiteral("menuProcess"));
    menuReports = menuBar()->findChild<QMenu*>(QStringLiteral("menuReports"));
}

// --- menu commands -----------------------------------------------------------------------------

void Main::m_parameters_Click() {
    if (ParameterWindow* window = windows_.open<ParameterWindow>(false, Con3(), this))
        connect(window, &ParameterWindow::reloaded, this, &Main::showSettings, Qt::UniqueConnection);
}

void Main::openClientDetail(const QString& client) {
    windows_.show(
        ui::WindowRegistry::keyOf<ClientDetail>(),
        [this, &client]() -> QWidget* {
            auto* detail = new ClientDetail(Con3(), client, this);
            connect(detail, &ClientDetail::marginSymbolChosen, detail,
                    [this, detail](const QString& symbol, const QString& code, const QString& upto) {
                        openMarginCalculator(detail, symbol, code, upto);
                    });
            if (!ui::WindowRegistry::runOpeningStep(detail, [detail] { detail->Form_Load(); }))
                return nullptr;
            return detail;
        },
        true);
}

// The calculator shows the symbol's margins modally over the detail; one opened from the menu
// already is the one used (shown modally now).
void Main::openMarginCalculator(QWidget* over, const QString& symbol, const QString& client,
                                const QString& positionUpto) {
    using margincalc::MarginCalculatorWindow;
    const QString key = ui::WindowRegistry::keyOf<MarginCalculatorWindow>();
    if (auto* open = qobject_cast<MarginCalculatorWindow*>(windows_.find(key))) {
        open->hide();
        open->showSymbolMargin(symbol, client, positionUpto);
    }
    windows_.show(
        key,
        [&]() -> QWidget* {
            auto* calculator = new MarginCalculatorWindow(Con3(), over);
            if (!ui::WindowRegistry::runOpeningStep(calculator, [calculator] { calculator->Form_Load(); }))
                return nullptr;
            calculator->showSymbolMargin(symbol, client, positionUpto);
            return calculator;
        },
        true);
}

void Main::showSettings(const functions::SettingsRowControls& controls) {
    Check1->setChecked(controls.userIdImport);
    Check4->setChecked(controls.optionPremium);
    Text7->setText(controls.limitText);
}

void Main::m_update_Click() {
    core::Outcome outcome;
    {
        core::BusyCursor busy;
        outcome = schema::StartUpdate(Con3());
    }
    core::showMessages(outcome);
}

// --- start-up ----------------------------------------------------------------------------------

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

    startup::Result start;
    {
        core::BusyCursor busy;
        start = startup::prepare(db);
    }
    if (start.caption) setWindowTitle(*start.caption);
    if (!start.ok()) {
        core::showMessages(start.outcome);
        db::Database::setShared(nullptr);
        connection_.reset();
        return false;
    }
    LiveGridView::layoutGrids(*Grid1, *GridTotal);
    showSettings(start.controls);
    Text18->setText(start.controls.depositText);

    liveGrid_ = new LiveGridView(*this, this);
    // A click in the live grid's first column opens that client's detail, modally and afresh.
    liveGrid_->setClientDetailOpener([this](const QString& client) { openClientDetail(client); });
    // The long jobs run on their own thread and connection, one at a time.
    jobThread_ = std::make_unique<core::JobThread>(db.settings());
    core::JobRunner::setShared(jobThread_.get());
    showJobs();
    cycleJobs_ = std::make_unique<CycleJobs>(*this);
    cycle_ = new OnlineCycle(db, *cycleJobs_, *jobThread_, this);
    showCycle();
    connectCycle();
    cycle_->start();
    functions::gSmsCountdown = 300;
    for (QTimer* timer : {TradeTimer, RateTimer, DataTimer, SMSTimer}) timer->start();
    return true;
}

// --- the online cycle --------------------------------------------------------------------------

// The cycle's state on the controls: each timer's countdown label, its QTimer and its pause
// button, and the SMS controls.
void Main::showCycle() {
    using Timer = OnlineCycle::Timer;
    connect(cycle_, &OnlineCycle::labelChanged, this, [this](Timer timer, const QString& text) {
        QLabel* label = timer == Timer::Trade  ? Label10
                        : timer == Timer::Rate ? Label13
                        : timer == Timer::Data ? Label14
                                               : Label5;
        label->setText(text);
        label->repaint();
    });
    connect(cycle_, &OnlineCycle::enabledChanged, this, [this](Timer timer, bool enabled) {
        QTimer* t = timer == Timer::Trade  ? TradeTimer
                    : timer == Timer::Rate ? RateTimer
                    : timer == Timer::Data ? DataTimer
                                           : SMSTimer;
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
    connect(cycle_, &OnlineCycle::jobWaiting, this,
            [this](Timer timer, const QString& job, const QString& running) {
                const QString text =
                    job + QStringLiteral(" waits for ") + running + QStringLiteral(" to end.");
                if (QLabel* label = statusLabel(timer)) label->setText(text);
                statusBar()->showMessage(text, 5000);
            });
    connect(cycle_, &OnlineCycle::jobRefused, this, [](Timer, const QString&, const QString& running) {
        msg::show(running + QStringLiteral(" is running. Try again when it has finished."),
                  QStringLiteral("Message"), msg::Icon::Information);
    });
    connect(cycle_, &OnlineCycle::jobReported, this,
            [this](Timer timer, bool fromButton, const core::Outcome& outcome) {
                if (fromButton)
                    core::showMessages(outcome);
                else
                    reportTimerJob(timer, outcome);
            });
}

// What the job thread reports: the trade frame's state and counter, the refresh's label; the
// SMS timer rests while a refresh runs.
void Main::showJobs() {
    connect(jobThread_.get(), &core::JobRunner::jobStarted, this, [this](const QString& job) {
        if (QLabel* label = statusLabel(job)) label->setText(idleStatus(job));
        if (job == kDataRefreshJob) SMSTimer->stop();
    });
    connect(jobThread_.get(), &core::JobRunner::statusChanged, this,
            [this](const QString& job, const QString& text) {
                if (QLabel* label = statusLabel(job)) label->setText(text);
            });
    connect(jobThread_.get(), &core::JobRunner::valueChanged, this,
            [this](const QString& job, qint64 done, qint64) {
                if (job == kTradeImportJob) Text3->setText(done < 0 ? QString() : QString::number(done));
                if (job == kRateImportJob) Text4->setText(done < 0 ? QString() : QString::number(done));
            });
    connect(jobThread_.get(), &core::JobRunner::jobEnded, this, [this](const QString& job) {
        if (job == kDataRefreshJob) SMSTimer->start();
    });
}

QLabel* Main::statusLabel(const QString& job) const {
    if (job == kTradeImportJob) return Label12;
    if (job == kRateImportJob) return Label11;
    if (job == kDataRefreshJob) return Label15;
    return nullptr;
}

QLabel* Main::statusLabel(OnlineCycle::Timer timer) const {
    using Timer = OnlineCycle::Timer;
    return timer == Timer::Trade  ? Label12
           : timer == Timer::Rate ? Label11
           : timer == Timer::Data ? Label15
                                  : nullptr;
}

QString Main::idleStatus(const QString& job) {
    return job == kDataRefreshJob ? QString() : QStringLiteral("Idle");
}

// A timer job's messages go to its status label and, once per distinct text, to the status bar:
// a failing import (a missing trade file) never opens a box on every tick.
void Main::reportTimerJob(OnlineCycle::Timer timer, const core::Outcome& outcome) {
    QString& last = lastTimerReport_[static_cast<int>(timer)];
    if (outcome.messages.isEmpty()) {
        last.clear();
        return;
    }
    QStringList texts;
    for (const msg::Message& message : outcome.messages) texts << message.text.simplified();
    const QString text = texts.join(QStringLiteral(" | "));
    if (QLabel* label = statusLabel(timer)) label->setText(text);
    if (text != last) statusBar()->showMessage(text);
    last = text;
}

// The timers, buttons and check boxes that drive the cycle.
void Main::connectCycle() {
    using Timer = OnlineCycle::Timer;
    connect(TradeTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickTrade);
    connect(RateTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickRate);
    connect(DataTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickData);
    connect(SMSTimer, &QTimer::timeout, cycle_, &OnlineCycle::tickSms);
    connect(Command2, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Trade); });
    connect(Command3, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Rate); });
    connect(Command4, &QPushButton::clicked, this, [this] { cycle_->togglePause(Timer::Data); });
    connect(Command5, &QPushButton::clicked, cycle_, &OnlineCycle::importTradeNow);
    connect(Command6, &QPushButton::clicked, cycle_, &OnlineCycle::importRateNow);
    connect(Command7, &QPushButton::clicked, cycle_, &OnlineCycle::sendSmsNow);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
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

CycleJob Main::tradeImportJob() {
    const TradeImportRequest request = TradeImportRequest::fromSettings(Check1->isChecked());
    auto table = std::make_shared<QString>();
    return CycleJob{[request, table](db::Database& db, core::Progress& progress) {
                        TradeProgressStatus status(progress);
                        TradeImportResult result = TradeImporter(db).FOimport(request, status);
                        *table = result.fotable;
                        return result.report;
                    },
                    [this, table](const core::Outcome&) {
                        if (!table->isEmpty()) fotable = *table;
                    }};
}

void Main::FOimport() {
    CycleJob job = tradeImportJob();
    jobThread_->start(kTradeImportJob.toString(), std::move(job.work),
                      [shown = job.shown](const core::Outcome& outcome) {
                          shown(outcome);
                          core::showMessages(outcome);
                      });
}

// --- the live margin refresh -------------------------------------------------------------------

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

CycleJob Main::refreshJob() {
    // The site's client codes: those that get the cross-margin benefit, and the one that besides
    // the member id keeps no peak margin (both empty unless the settings file names them).
    const core::AppSettings site;
    const QStringList benefitClients =
        site.value(QStringLiteral("refresh/crossMarginClients")).toStringList();
    const QString peakExcluded = site.value(QStringLiteral("refresh/peakExcludedClient")).toString();

    const RefreshRequest request = refreshRequest();
    std::shared_ptr<LiveGridView::RefreshData> grid = liveGrid_->startRefresh();
    auto nearExpiries = std::make_shared<std::optional<NearExpiryTexts>>();
    RefreshStages stages = computingStages(benefitClients, peakExcluded);
    LiveGridView::plugInto(stages, grid);
    std::unique_ptr<LiveMarginRefresh>* refresh = &refresh_;
    auto work = [refresh, request, stages, grid, nearExpiries](db::Database& db, core::Progress& progress) {
        RefreshProgressStatus status(progress);
        // The risk parameters it read stay with the refresh from one run to the next.
        if (!*refresh) *refresh = std::make_unique<LiveMarginRefresh>(db, status);
        (*refresh)->setStatus(status);
        (*refresh)->setStages(stages);
        const RefreshResult result = (*refresh)->run(request);
        *nearExpiries = result.nearExpiries;
        core::Outcome outcome = result.report;
        if (grid->summaryResult)
            for (const QString& text : grid->summaryResult->invalidBoxes)
                outcome.addMessage(text, QStringLiteral("Validate"), msg::Icon::Information);
        return outcome;
    };
    auto shown = [this, grid, nearExpiries](const core::Outcome&) {
        liveGrid_->showRefresh(*grid);
        if (const std::optional<NearExpiryTexts>& near = *nearExpiries) {
            Text6->setText(near->text6);
            Text26->setText(near->text26);
            Text27->setText(near->text27);
        }
    };
    return CycleJob{work, shown};
}

void Main::Command1_Click() {
    CycleJob job = refreshJob();
    const bool started = jobThread_->start(kDataRefreshJob.toString(), std::move(job.work),
                                           [shown = job.shown](const core::Outcome& outcome) {
                                               shown(outcome);
                                               core::showMessages(outcome);
                                           });
    if (!started)
        statusBar()->showMessage(QStringLiteral("The refresh waits: another job is running."), 5000);
}

void Main::Check10_Click() {
    Check11->setEnabled(LiveMarginRefresh::check11Enabled(Check10->isChecked()));
}

// --- the deposit, the receiver and the close ---------------------------------------------------

void Main::Command9_Click() {
    const std::optional<core::Decimal> deposit = mainstore::parseDeposit(Text18->text());
    if (!deposit) {
        msg::show(QStringLiteral("Enter the deposit as a number."), QStringLiteral("Validate"),
                  msg::Icon::Information);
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
    core::AppSettings settings;
    startReceiver(receiverProgramPath(settings.receiverProgram(), QCoreApplication::applicationDirPath()),
                  fodb);
}

// Ends the job thread: a running job is asked to cancel and let end (never cut off inside its
// transaction); the window waits for it under the hourglass.
void Main::stopJobs() {
    for (QTimer* timer : {TradeTimer, RateTimer, DataTimer, SMSTimer})
        if (timer != nullptr) timer->stop();
    if (!jobThread_) return;
    if (jobThread_->isRunning()) {
        statusBar()->showMessage(jobThread_->currentJob() + QStringLiteral(" is ending..."));
        core::BusyCursor busy;
        jobThread_->cancel();
        jobThread_->waitForIdle();
    }
    if (core::JobRunner::shared() == jobThread_.get()) core::JobRunner::setShared(nullptr);
    jobThread_.reset();
    refresh_.reset();
}

void Main::closeConnection() {
    stopJobs();
    if (db::Database::shared() == connection_.get()) db::Database::setShared(nullptr);
    connection_.reset();
}

void Main::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        event->accept();
        return;
    }
    if (msg::show(QStringLiteral("LOGOUT"), QStringLiteral("Confirm"), msg::Icon::Question,
                  msg::Buttons::YesNo) != msg::Answer::Yes) {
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

}  // namespace monitor
