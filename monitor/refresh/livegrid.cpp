#include "monitor/refresh/livegrid.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/schema/tradechanges.h"
#include "monitor/refresh/changedclienttable.h"
#include "monitor/tablestate.h"

using core::Decimal;
using core::nvl;

namespace monitor::livegrid {

namespace {

// One lakh's part: multiplying by it is dividing by 100000, exactly (and without a long
// division per figure).
const Decimal kPerLakh = Decimal::fromParts(1, 5);
// 70 per cent.
const Decimal kSeventyPercent = Decimal::fromParts(70, 2);

// Positions of the statement's select list: the columns as the tables hold them; the grid's
// arithmetic is done on their exact values.
enum Position : int {
    PosClientCode = 0,
    PosSpan,
    PosMtmValue,
    PosFinBal,
    PosProfitLoss,
    PosPremiumMargin,
    PosOptPrem,
    PosCrossMarginBenefit,
    PosHolding,
    PosOptionPremMtm,
    PosOptOpenValue,
    PosClientLimit,
    PosBuyOpt,
    PosSellOpt,
    PosWorking,  // with WorkingClients::AsColumn: 1 for a working client's row, else 0
};

// Whether "Show Working Clients only" is a condition of the statement, a column of it, or not asked.
enum class WorkingClients { InCondition, AsColumn, NotAsked };

// Whether the statement sorts its rows, or GridOrder does.
enum class Sorted { ByStatement, NotByStatement };

// The statement of the grid's rows: the boxes' conditions, the working clients as `working` says,
// and `codes` (when not empty) a further condition on L.CLIENTCD. Sorted by the statement, the rows
// come by their client code: NULL first, then the codes' bytes (PostgreSQL's "C" order, SQLite's
// own), then the holding's value for a code with several holding rows.
QString selectStatement(db::Database& db, const Request& request, WorkingClients working,
                        const QString& codes, Sorted sorted = Sorted::ByStatement) {
    const QString trades = QStringLiteral("L.CLIENTCD IN (SELECT CLIENTCODE FROM sysadm.fotrnmast)");
    QString sql = QStringLiteral(
        "SELECT L.CLIENTCD, L.SPAN, L.MTMVALUE, L.FINBAL, L.PL, L.OPT_PREM_MGN, L.OPT_PREM, L.CMB, H.VALUE,"
        " L.OPTPREM_MTM, L.OPT_OPEN_VAL, L.CL_LIMIT, L.BUYOPT, L.SELLOPT");
    // As a column, one look into the trades' index of client codes per row: PostgreSQL would
    // run an IN in the select list as a pass over the trades for every row.
    if (working == WorkingClients::AsColumn)
        sql += QStringLiteral(
            ", CASE WHEN EXISTS (SELECT 1 FROM sysadm.fotrnmast T WHERE T.CLIENTCODE = L.CLIENTCD)"
            " THEN 1 ELSE 0 END");
    sql += QStringLiteral(
        " FROM sysadm.livemargin L LEFT JOIN sysadm.holding H ON L.CLIENTCD = H.PARTY_CD"
        " WHERE 1 = 1");
    if (working == WorkingClients::InCondition) sql += QStringLiteral(" AND ") + trades;
    if (!request.clientCode.isEmpty()) sql += QStringLiteral(" AND L.CLIENTCD = :client");
    if (!request.branch.isEmpty())
        sql += QStringLiteral(
            " AND L.CLIENTCD IN (SELECT PAR_CODE FROM sysadm.PARTYMST WHERE BRANCHIND = :branch)");
    if (!request.group.isEmpty())
        sql += QStringLiteral(
            " AND L.CLIENTCD IN (SELECT PAR_CODE FROM sysadm.PARTYMST WHERE GROUPCLIENT = :grp)");
    if (!codes.isEmpty()) sql += QStringLiteral(" AND ") + codes;
    if (sorted == Sorted::NotByStatement) return sql;
    sql += QStringLiteral(" ORDER BY CASE WHEN L.CLIENTCD IS NULL THEN 0 ELSE 1 END, L.CLIENTCD%1, H.VALUE")
               .arg(db.backend() == db::Backend::Postgres ? QStringLiteral(" COLLATE \"C\"") : QString());
    return sql;
}

db::Binds selectBinds(const Request& request) {
    db::Binds binds;
    if (!request.clientCode.isEmpty()) binds.append({QStringLiteral(":client"), request.clientCode});
    if (!request.branch.isEmpty()) binds.append({QStringLiteral(":branch"), request.branch});
    if (!request.group.isEmpty()) binds.append({QStringLiteral(":grp"), request.group});
    return binds;
}

// The window's own rounding of a shown figure: two decimals, a half to the even digit.
Decimal round2(const Decimal& x) {
    return x.roundHalfEven(2);
}

// P/L as a percentage of the balance, 0 without a balance. A percentage is no amount: it is the
// same in either unit of the grid, never divided into lakhs. Rounded once, from the exact
// quotient, to two decimals with a half to the even digit (the window's own rounding).
Decimal profitLossPercent(const Decimal& profitLoss, const Decimal& fin) {
    if (fin.isZero()) return 0;
    return round2(profitLoss / fin * Decimal(100));
}

// The value as the window shows a figure: to 15 significant digits, a half away from zero.
Decimal shownDigits(const Decimal& value) {
    constexpr int kDigits = 15;
    constexpr Decimal::Int128 kLimit = 1000000000000000;  // 10^15: a coefficient below has fewer digits
    if (value.isNull()) return value;
    Decimal::Int128 c = value.coefficient();
    if (c < 0) c = -c;
    if (c < kLimit) return value;
    int length = 0;
    for (; c != 0; c /= 10) ++length;
    const int places = kDigits - (length - value.scale());  // the decimals that keep 15 digits
    return value.round(places);
}

}  // namespace

QStringList captions() {
    return {QString(),
            QStringLiteral("Code"),
            QStringLiteral("SPAN"),
            QStringLiteral("EXPO MARGIN"),
            QStringLiteral("PREMIUM MARGIN"),
            QStringLiteral("INITMARGIN"),
            QStringLiteral("FIN"),
            QStringLiteral("Holding"),
            QStringLiteral("P/L"),
            QStringLiteral("Cross Mgn Benefit"),
            QStringLiteral("Margin Short"),
            QStringLiteral("Total Margin"),
            QStringLiteral("OPT PREM"),
            QStringLiteral("Option Prem MTM"),
            QStringLiteral("P/L %"),
            QStringLiteral("Opt Open Value"),
            QStringLiteral("CL LIMIT"),
            QStringLiteral("70% Limit")};
}

bool showsTwoDecimals(int column) {
    return column == ClientLimit || column == Limit70;
}

int gridRowCount(int clients) {
    return clients < kMinimumRows - 1 ? kMinimumRows : clients + 2;
}

Figures noFigures() {
    Figures f;
    f.fill(Decimal::null());
    return f;
}

Row makeRow(const Source& s, const QString& detFigureIn) {
    const bool absolute = detFigureIn == QLatin1String("A");
    // An amount as the grid shows it: as stored, or in lakhs rounded to two decimals (half to
    // even, the window's own rounding). NULL stays NULL, an empty cell.
    auto shown = [absolute](const Decimal& amount) { return absolute ? amount : round2(amount * kPerLakh); };

    Row row;
    row.clientCode = s.clientCode;
    Figures& f = row.figures;
    f[Span] = shown(s.span);
    f[ExpoMargin] = shown(s.expoMargin);
    f[PremiumMargin] = shown(s.premiumMargin);
    f[InitMargin] = shown(s.initMargin);
    f[Fin] = shown(s.fin);
    f[Holding] = shown(s.holding);
    f[ProfitLoss] = shown(s.profitLoss);
    f[CrossMarginBenefit] = shown(s.crossMarginBenefit);
    f[OptPrem] = shown(s.optPrem);
    f[OptionPremMtm] = shown(s.optionPremMtm);
    f[OptOpenValue] = shown(s.optOpenValue);

    // The computed columns count an empty figure as 0.
    const Decimal span = nvl(s.span, 0);
    const Decimal expo = nvl(s.expoMargin, 0);
    const Decimal fin = nvl(s.fin, 0);
    const Decimal profitLoss = nvl(s.profitLoss, 0);
    const Decimal premiumMargin = nvl(s.premiumMargin, 0);
    const Decimal holding = nvl(s.holding, 0);
    const Decimal clientLimit = nvl(s.clientLimit, 0);

    // What the balance leaves after the margins (negative: a shortfall), to two decimals.
    const Decimal marginShort = fin - span - expo - premiumMargin + holding;
    f[MarginShort] = absolute ? round2(marginShort) : round2(marginShort * kPerLakh);

    // The absolute total margin (SPAN as the grid shows it, so with the options when asked),
    // exact as an amount.
    const Decimal totalMargin = span + expo + premiumMargin.abs();
    f[TotalMargin] = absolute ? totalMargin : round2(totalMargin * kPerLakh);

    f[ProfitLossPercent] = profitLossPercent(profitLoss, fin);

    // The limit and 70 % of it: amounts in rupees with two decimals (half to even), in either
    // unit.
    const Decimal limit70 = round2(clientLimit * kSeventyPercent);
    f[ClientLimit] = round2(clientLimit);
    f[Limit70] = limit70;

    if (s.profitLoss < 0) row.colours[ProfitLoss] = TextColour::Red;
    if (round2(marginShort) < 0) row.colours[MarginShort] = TextColour::Red;
    if (clientLimit < 0) row.colours[ClientLimit] = TextColour::Red;
    // A client whose total margin is above 70 % of its limit shows its code in blue; both sides
    // are compared as exact amounts, whatever unit the grid shows.
    if (!limit70.isZero() && limit70 < totalMargin) row.colours[Code] = TextColour::Blue;
    return row;
}

namespace {

// A client code as read: NULL, and the empty code the tables store as NULL, as no code.
ClientCode codeOf(const db::RowReader& rows) {
    const std::optional<std::string_view> text = rows.nullableText(PosClientCode);
    if (!text || text->empty()) return std::nullopt;
    return std::string(*text);
}

// The grid row of the statement's current row.
Row rowOf(const db::RowReader& q, const Request& request) {
    Source s;
    const std::string_view code = q.text(PosClientCode);
    s.clientCode = QString::fromUtf8(code.data(), qsizetype(code.size()));
    const Decimal tableSpan = q.decimal(PosSpan);
    // The SPAN of the grid includes the bought less the sold options when asked; the initial
    // margin is the table's SPAN and the premium margin, never the options. An empty SPAN
    // leaves both empty.
    s.span = request.optionPlInSpan ? tableSpan + nvl(q.decimal(PosBuyOpt), 0) - nvl(q.decimal(PosSellOpt), 0)
                                    : tableSpan;
    s.expoMargin = q.decimal(PosMtmValue);
    s.fin = q.decimal(PosFinBal);
    s.profitLoss = q.decimal(PosProfitLoss);
    s.premiumMargin = nvl(q.decimal(PosPremiumMargin), 0);
    s.optPrem = nvl(q.decimal(PosOptPrem), 0);
    s.crossMarginBenefit = q.decimal(PosCrossMarginBenefit);
    s.initMargin = tableSpan + s.premiumMargin;
    s.holding = nvl(q.decimal(PosHolding), 0);  // no holding row: 0
    s.optionPremMtm = nvl(q.decimal(PosOptionPremMtm), 0);
    s.optOpenValue = nvl(q.decimal(PosOptOpenValue), 0);
    s.clientLimit = nvl(q.decimal(PosClientLimit), 0);
    return makeRow(s, request.detFigureIn);
}

// Puts rows read without the statement's sort in the order the sorted statement gives them: by the
// client code as stored (NULL first, then by the codes' bytes, an empty code SQLite may hold before
// every other), then by the holding's value for a code with several holding rows (ascending, no
// value last on PostgreSQL and first on SQLite, as each sorts NULL); rows alike in both stay in
// the order read. For a fill that reads every row and keeps only some: the statement's sort of
// all of them cost PostgreSQL several times its read of them.
class GridOrder {
public:
    explicit GridOrder(db::Backend backend) : noValueLast_(backend == db::Backend::Postgres) {}
    // The statement's current row, the next one kept.
    void add(const db::RowReader& rows) {
        const std::optional<std::string_view> code = rows.nullableText(PosClientCode);
        keys_.push_back({code ? ClientCode(std::string(*code)) : std::nullopt, rows.decimal(PosHolding)});
    }
    // Puts the rows kept (one for each add()) and their codes in that order.
    void sort(std::vector<Row>& rows, std::vector<ClientCode>& codes) const {
        const auto before = [this](const Key& x, const Key& y) {
            if (x.code != y.code) return x.code < y.code;
            if (x.holding.isNull() || y.holding.isNull())
                return noValueLast_ ? !x.holding.isNull() && y.holding.isNull()
                                    : x.holding.isNull() && !y.holding.isNull();
            return x.holding < y.holding;
        };
        // Rows often come in their codes' order already: then nothing moves.
        if (std::is_sorted(keys_.begin(), keys_.end(), before)) return;
        std::vector<std::size_t> order(keys_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return before(keys_[a], keys_[b]); });
        permute(rows, order);
        permute(codes, order);
    }

private:
    struct Key {
        ClientCode code;  // as stored: NULL none, the empty code ""
        Decimal holding;
    };
    template <class T>
    static void permute(std::vector<T>& items, const std::vector<std::size_t>& order) {
        std::vector<T> sorted;
        sorted.reserve(items.size());
        for (std::size_t i : order) sorted.push_back(std::move(items[i]));
        items = std::move(sorted);
    }
    bool noValueLast_;
    std::vector<Key> keys_;
};

// Whether the code is one of the sorted codes.
bool among(const std::vector<ClientCode>& sorted, const ClientCode& code) {
    return std::binary_search(sorted.begin(), sorted.end(), code);
}

// Whether a code as read (no code for NULL and the empty code) is one the run computed again.
bool changedCode(const ChangedClients& changed, const ClientCode& code) {
    return changed.contains(code) || (!code && changed.contains(std::string()));
}

}  // namespace

Result Fill(db::Database& db, const Request& request) {
    Result result;
    // Room for every client of the table, taken once: a vector of these large rows grown row by
    // row copies all of them again, into fresh memory, at every growth, which costs far more
    // than counting. Memory reserved and not filled is never touched.
    result.rows.reserve(
        std::size_t(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.livemargin")).toLongLong()));
    // A transaction for the reader's bound values on PostgreSQL.
    db::Transaction tx(db);
    {
        db::RowReader rows(
            db,
            selectStatement(
                db, request,
                request.workingClientsOnly ? WorkingClients::InCondition : WorkingClients::NotAsked, {}),
            selectBinds(request));
        while (rows.next()) result.rows.push_back(rowOf(rows, request));
    }
    tx.commit();
    result.rowCount = gridRowCount(int(result.rows.size()));
    return result;
}

KeptGrid::State KeptGrid::readAll(db::Database& db, const Request& request) const {
    State state;
    state.request = request;
    state.result.rows.reserve(
        std::size_t(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.livemargin")).toLongLong()));
    state.codes.reserve(state.result.rows.capacity());
    // The rows the working clients' box leaves out are read too (their codes kept), with the
    // box's condition as a column: a later fill looks those clients up again.
    const bool working = request.workingClientsOnly;
    db::RowReader rows(
        db, selectStatement(db, request, working ? WorkingClients::AsColumn : WorkingClients::NotAsked, {}),
        selectBinds(request));
    while (rows.next()) {
        if (working && rows.integer(PosWorking) == 0) {
            state.notWorking.push_back(codeOf(rows));
            continue;
        }
        state.codes.push_back(codeOf(rows));
        state.result.rows.push_back(rowOf(rows, request));
    }
    return state;
}

KeptGrid::State KeptGrid::readChanged(db::Database& db, const State& kept,
                                      const ChangedClients& changed) const {
    const Request& request = kept.request;
    // The clients whose trades are looked up: those left out for want of a trade, and the
    // changed ones the grid did not show (a shown client has a trade row, which stays). NULL is
    // never a working client's code.
    std::vector<ClientCode> nowWorking;
    if (request.workingClientsOnly) {
        std::vector<ClientCode> unknown;
        for (const ClientCode& code : kept.notWorking)
            if (code) unknown.push_back(code);
        for (const ClientCode& code : changed.codes())
            if (code && !code->empty() && !among(kept.codes, code)) unknown.push_back(code);
        if (!unknown.empty()) {
            ChangedClientTable lookedUp(db, ChangedClients::only(std::move(unknown)));
            {
                db::RowReader rows(db,
                                   QStringLiteral("SELECT DISTINCT CLIENTCODE FROM sysadm.fotrnmast WHERE ") +
                                       lookedUp.condition(QStringLiteral("CLIENTCODE")));
                while (rows.next()) nowWorking.push_back(codeOf(rows));
            }
            lookedUp.drop();
            std::sort(nowWorking.begin(), nowWorking.end());
        }
    }

    // The rows of the changed clients and of the clients that became working ones, in the
    // grid's order.
    std::vector<ClientCode> read = changed.codes();
    read.insert(read.end(), nowWorking.begin(), nowWorking.end());
    State fresh;
    // When they are most of the grid, every row is read and the others passed over: a table of
    // their codes would cost more than the rows it spares.
    const bool most = read.size() * 2 >= kept.codes.size() + kept.notWorking.size();
    std::optional<ChangedClientTable> readCodes;
    if (!most) readCodes.emplace(db, ChangedClients::only(std::move(read)));
    {
        db::RowReader rows(
            db,
            selectStatement(db, request, WorkingClients::NotAsked,
                            most ? QString() : readCodes->condition(QStringLiteral("L.CLIENTCD")),
                            Sorted::NotByStatement),
            selectBinds(request));
        GridOrder order(db.backend());
        while (rows.next()) {
            ClientCode code = codeOf(rows);
            if (most && !changedCode(changed, code) && !among(nowWorking, code)) continue;
            if (request.workingClientsOnly && !among(kept.codes, code) && !among(nowWorking, code)) {
                fresh.notWorking.push_back(std::move(code));
                continue;
            }
            order.add(rows);
            fresh.codes.push_back(std::move(code));
            fresh.result.rows.push_back(rowOf(rows, request));
        }
        order.sort(fresh.result.rows, fresh.codes);
    }
    if (readCodes) readCodes->drop();

    // The kept rows of every other client and the rows read, merged in the grid's order (no code
    // is among both).
    State state;
    state.connection = kept.connection;
    state.request = request;
    const auto keptStays = [&](const ClientCode& code) {
        return !changedCode(changed, code) && !among(nowWorking, code);
    };
    const std::size_t size = kept.codes.size() + fresh.codes.size();
    state.codes.reserve(size);
    state.result.rows.reserve(size);
    std::size_t k = 0, f = 0;
    while (k < kept.codes.size() || f < fresh.codes.size()) {
        if (k < kept.codes.size() && !keptStays(kept.codes[k])) {
            ++k;
            continue;
        }
        const bool takeKept =
            f == fresh.codes.size() || (k < kept.codes.size() && kept.codes[k] < fresh.codes[f]);
        if (takeKept) {
            state.codes.push_back(kept.codes[k]);
            state.result.rows.push_back(kept.result.rows[k]);
            ++k;
        } else {
            state.codes.push_back(std::move(fresh.codes[f]));
            state.result.rows.push_back(std::move(fresh.result.rows[f]));
            ++f;
        }
    }
    // Left out still: the kept ones not looked up as working now nor changed, and the rows read
    // that are no working client's.
    for (const ClientCode& code : kept.notWorking)
        if (keptStays(code)) state.notWorking.push_back(code);
    state.notWorking.insert(state.notWorking.end(), fresh.notWorking.begin(), fresh.notWorking.end());
    std::sort(state.notWorking.begin(), state.notWorking.end());
    return state;
}

Result KeptGrid::fill(db::Database& db, const Request& request, const ChangedClients* changed) {
    pending_.reset();
    // One transaction: one snapshot of the tables on SQLite, and the reader's bound values on
    // PostgreSQL.
    db::Transaction tx(db);
    const QString connection =
        tableOutline(db, QStringLiteral("sysadm"), QStringLiteral("livemargin")).connection;
    const bool partial = kept_ && changed != nullptr && !changed->everyone() &&
                         kept_->connection == connection && kept_->request == request;
    State state = partial ? readChanged(db, *kept_, *changed) : readAll(db, request);
    tx.commit();
    state.connection = connection;
    state.result.rowCount = gridRowCount(int(state.result.rows.size()));
    ++(partial ? partialFills_ : wholeFills_);
    Result result = state.result;
    pending_ = std::move(state);
    return result;
}

void KeptGrid::commit() {
    if (!pending_) return;
    kept_ = std::move(pending_);
    pending_.reset();
}

void KeptGrid::clear() {
    kept_.reset();
    pending_.reset();
}

Figures ShowGridTotal(const std::vector<Row>& rows, const QString& detFigureIn, const QString& figureIn) {
    // Exact sums; an empty cell counts 0.
    Figures sums;
    for (int c = Span; c < kColumns; ++c) sums[c] = 0;
    for (const Row& row : rows)
        for (int c = Span; c < kColumns; ++c) sums[c] += nvl(row.figures[c], 0);

    const bool toLakhs = detFigureIn != QLatin1String("L") && figureIn != QLatin1String("A");
    Figures totals = noFigures();
    // In lakhs not rounded; otherwise whole numbers, a half to the even digit.
    for (int c = Span; c < kColumns; ++c) totals[c] = toLakhs ? sums[c] * kPerLakh : sums[c].roundHalfEven(0);
    // A sum of percentages means nothing: the P/L % of the totals row is the firm's, the total
    // P/L over the total FIN, worked out as a row's cell from the exact totals of those columns
    // (both in the grid's unit, so the quotient is the same whatever that unit is).
    totals[ProfitLossPercent] = profitLossPercent(sums[ProfitLoss], sums[Fin]);
    return totals;
}

// The trade rows of every day the status boxes count, opening positions (status '13') left out.
const QString kTradeRows = QStringLiteral(" FROM sysadm.fotrnmast WHERE TRADESTATUS <> '13'");

qint32 GetNoOfTrades(db::Database& db) {
    const QVariant count = db.scalar(QStringLiteral("SELECT COUNT(*)") + kTradeRows);
    return count.isNull() ? 0 : count.toInt();
}

QString GetLastTrdTime(db::Database& db) {
    return db.scalar(QStringLiteral("SELECT MAX(TRADE_TIME)") + kTradeRows).toString();
}

QString GetLastclosTime(db::Database& db, const QDate& businessDate) {
    // The live-rate table exists once its database objects have been made; until then there
    // is no live rate.
    if (!businessDate.isValid() || !db::sysadmTableExists(db, QStringLiteral("SECUFNO"))) return {};
    // LTIME counts seconds from 01-01-1980 00:00; the latest rate gives the latest time.
    const QVariant seconds = db.scalar(
        QStringLiteral("SELECT MAX(LTIME) FROM sysadm.SECUFNO WHERE TRNDATE >= :day AND TRNDATE < :nextDay"
                       " AND RATE <> 0"),
        {{QStringLiteral(":day"), businessDate}, {QStringLiteral(":nextDay"), businessDate.addDays(1)}});
    if (!seconds.isValid() || seconds.isNull()) return {};
    const QDateTime epoch(QDate(1980, 1, 1), QTime(0, 0));
    return epoch.addSecs(qint64(std::llround(seconds.toDouble())))
        .toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
}

Status readStatus(db::Database& db, const QDate& businessDate) {
    // The trade count and the latest trade time of the same rows, read in one pass over the
    // trade table (GetNoOfTrades and GetLastTrdTime each scan it).
    Status status;
    db::Query q(db, QStringLiteral("SELECT COUNT(*), MAX(TRADE_TIME)") + kTradeRows);
    q.exec();
    if (q.next()) {
        status.trades = q.isNull(0) ? 0 : q.value(0).toInt();
        status.lastTradeTime = q.value(1).toString();
    }
    status.lastCloseTime = GetLastclosTime(db, businessDate);
    return status;
}

namespace {

// The counted part of a range of trade rows.
struct TradeRange {
    qint64 rows = 0;      // every row, opening positions included
    qint64 maxRowId = 0;  // 0 without rows
    qint64 trades = 0;    // the rows the count shows
    QString lastTradeTime;
};

// The rows with `after` < ROW_ID <= `upTo` (a bound not given: none), in one statement.
TradeRange readTradeRange(db::Database& db, std::optional<qint64> after, std::optional<qint64> upTo) {
    QString sql = QStringLiteral(
        "SELECT COUNT(*), MAX(ROW_ID), SUM(CASE WHEN TRADESTATUS <> '13' THEN 1 ELSE 0 END),"
        " MAX(CASE WHEN TRADESTATUS <> '13' THEN TRADE_TIME END) FROM sysadm.fotrnmast WHERE 1 = 1");
    db::Binds binds;
    if (after) {
        sql += QStringLiteral(" AND ROW_ID > :after");
        binds.append({QStringLiteral(":after"), *after});
    }
    if (upTo) {
        sql += QStringLiteral(" AND ROW_ID <= :upto");
        binds.append({QStringLiteral(":upto"), *upTo});
    }
    db::Query q(db, sql);
    q.bind(binds).exec();
    TradeRange range;
    if (q.next()) {
        range.rows = q.integer(0);
        range.maxRowId = q.isNull(1) ? 0 : q.integer(1);
        range.trades = q.isNull(2) ? 0 : q.integer(2);
        range.lastTradeTime = q.value(3).toString();
    }
    return range;
}

// The later of two trade times in the column's own order (the database's collation); no time
// (empty) is before any.
QString laterTradeTime(db::Database& db, const QString& a, const QString& b) {
    if (a.isEmpty() || a == b) return b;
    if (b.isEmpty()) return a;
    return db
        .scalar(QStringLiteral("SELECT MAX(T) FROM (SELECT CAST(:a AS VARCHAR) AS T UNION ALL"
                               " SELECT CAST(:b AS VARCHAR)) M"),
                {{QStringLiteral(":a"), a}, {QStringLiteral(":b"), b}})
        .toString();
}

}  // namespace

Status KeptTradeStatus::read(db::Database& db, const QDate& businessDate) {
    // Taken out: a read that fails keeps nothing.
    std::optional<State> state = std::move(kept_);
    kept_.reset();
    // One transaction: on SQLite one snapshot for the stamp, the mark and the rows.
    db::Transaction tx(db);
    const QString connection =
        tableOutline(db, QStringLiteral("sysadm"), QStringLiteral("fotrnmast")).connection;
    // Read before the rows: a change committed after it shows at the next read.
    const std::optional<qint64> stamp = schema::tradechanges::stamp(db);
    // SQLite: the rows up to the mark are watched; none: every row is (PostgreSQL).
    std::optional<qint64> mark;
    if (stamp && db.backend() == db::Backend::Sqlite)
        mark = db.scalar(QStringLiteral("SELECT COALESCE(MAX(LAST_ROW_ID), 0) FROM sysadm.TRADE_CHANGES"))
                   .toLongLong();
    // SQLite: the rows above the mark, which no update trigger watches, are read each time and
    // never kept.
    const TradeRange above = mark ? readTradeRange(db, *mark, std::nullopt) : TradeRange{};
    bool added = state && stamp && state->stamp == *stamp && state->connection == connection &&
                 (!mark || *mark >= state->upTo);
    if (added) {
        const TradeRange more = readTradeRange(db, state->upTo, mark);
        const qint64 upTo = more.rows > 0 ? more.maxRowId : state->upTo;
        // No row came under the highest ROW_ID kept. SQLite counts the whole table, in this
        // transaction's one snapshot, from its smallest index without reading a row; PostgreSQL
        // checks the insert count (noneUnseen()).
        if (mark) {
            const qint64 all =
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fotrnmast")).toLongLong();
            added = all == state->point.rows + more.rows + above.rows;
            if (added) state->point.rows += more.rows;
        } else {
            added = schema::tradechanges::noneUnseen(db, state->point, more.rows, upTo);
        }
        if (added) {
            state->upTo = upTo;
            state->trades += more.trades;
            state->lastTradeTime = laterTradeTime(db, state->lastTradeTime, more.lastTradeTime);
            ++addedReads_;
        }
    }
    if (!added) {
        // Before the rows are counted: see noneUnseen(). Not on SQLite, which counts the table.
        const std::optional<qint64> inserted = mark ? std::nullopt : schema::tradechanges::insertedCount(db);
        const TradeRange whole = readTradeRange(db, std::nullopt, mark);
        state = State{connection,   stamp.value_or(0),  whole.maxRowId, {whole.rows, inserted},
                      whole.trades, whole.lastTradeTime};
        ++wholeReads_;
    }
    const qint64 trades = state->trades + above.trades;
    const QString lastTradeTime = laterTradeTime(db, state->lastTradeTime, above.lastTradeTime);
    Status status;
    status.trades = qint32(trades);
    status.lastTradeTime = lastTradeTime;
    status.lastCloseTime = GetLastclosTime(db, businessDate);
    tx.commit();
    // Without the stamp nothing shows a change: nothing is kept.
    if (stamp) kept_ = std::move(state);
    return status;
}

Status refreshStatus(db::Database& db, const QDate& businessDate, bool incremental, KeptTradeStatus* kept,
                     const TradeTally* tally) {
    if (kept != nullptr && incremental) return kept->read(db, businessDate);
    if (kept != nullptr) kept->clear();
    if (tally == nullptr) return readStatus(db, businessDate);
    Status status;
    status.trades = static_cast<qint32>(tally->trades);
    status.lastTradeTime = tally->lastTradeTime;
    status.lastCloseTime = GetLastclosTime(db, businessDate);
    return status;
}

QString plainNumber(const Decimal& value) {
    // The shortest text has no trailing zeros and never a "-0".
    return QString::fromStdString(shownDigits(value).toShortString());
}

QString twoDecimals(const Decimal& value) {
    if (value.isNull()) return {};
    const Decimal rounded = value.roundHalfEven(2);
    // Written with exactly two decimals; a value rounded to 0 has no sign.
    Decimal::Int128 coefficient = rounded.coefficient();
    for (int scale = rounded.scale(); scale < 2; ++scale) coefficient *= 10;
    return QString::fromStdString(Decimal::fromParts(coefficient, 2).toString());
}

double displayValue(const Decimal& value) {
    if (value.isNull()) return std::numeric_limits<double>::quiet_NaN();
    return shownDigits(value).toDouble();
}

}  // namespace monitor::livegrid
