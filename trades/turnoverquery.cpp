/*
 * Sums futures and options trades into lines of turnover and brokerage and turns those lines into
 * grid texts. readTurnover() and readTurnoverByExpiry() both rely on sumLines(), which runs
 * turnoverStatement(), adds the rows up in a ClientSumTable and then joins the sums in memory with
 * the client master rows from readParties(). partyConditions() gives the trade statement and the
 * client master read the same conditions, so the two agree on the clients. Headings, cells and
 * totals share one column order.
 */
#include "trades/turnoverquery.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/base/chunkedvector.h"
#include "core/base/indextable.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/report/report.h"

namespace trades {

namespace {

using core::Decimal;

// substr() stops at the end of the text, so a text shorter than `start` just compares unequal.
bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Result columns of turnoverStatement().
enum StatementColumn : int {
    // Positions in the select list, counted from 0: a column added or moved there has to move here
    // too. kCode is the code shown, ORGCLIENTID or CLIENTCODE as the request asks; kClientCode is
    // CLIENTCODE in both cases.
    kTradeDate,
    kExpiryDate,
    kCode,
    kClientCode,
    kInstrument,
    kStatus,
    kQuantity,
    kPrice,
    kStrike,
    kBrokerage,
};

// The piece has to contain the placeholder by the same name. The value itself never enters the SQL
// text.
void addFilter(TurnoverStatement& statement, const QString& piece, const QString& placeholder,
               const QString& value) {
    statement.sql += piece;
    statement.binds << std::pair{placeholder, QVariant(value)};
}

bool isExerciseOrAssignment(std::string_view status) {
    return status == "EX" || status == "AS";
}

// The rate that turns a quantity into turnover. A NULL strike counts 0 wherever the strike
// enters, so a future (which has none) still gets its price under the strike bases.
Decimal turnoverRate(TurnoverBasis basis, bool option, std::string_view status, const Decimal& price,
                     const Decimal& strikeOrNull) {
    const Decimal strike = strikeOrNull.valueOr(Decimal(0));
    // With strike 100 and price 5, an option with status "11" gets 5 under Exchange, 105 under
    // StrikePlusPremium, 100 under StrikePrice and 5 under Premium; with status "EX" Exchange
    // gives 100. A future at 250 without a strike gets 0 + 250 under StrikePrice.
    switch (basis) {
        case TurnoverBasis::Exchange:
            return isExerciseOrAssignment(status) ? strike : price;
        case TurnoverBasis::StrikePlusPremium:
            return strike + price;
        case TurnoverBasis::StrikePrice:
            return option ? strike : strike + price;
        case TurnoverBasis::Premium:
            return price;
    }
    // Reached only with a value that is none of the enumerators.
    return price;
}

// Whether a row of the brokerage half is in the turnover half too: it has a price, and its
// status is asked for.
bool inTurnoverHalf(const TurnoverRequest& request, std::string_view status, const Decimal& price) {
    // A row refused here still counts for brokerage, which sumLines() adds before it asks, so a
    // line can show brokerage without turnover.
    if (price.isNull() || price.isZero()) return false;
    if (!request.includeExerciseAssignment && isExerciseOrAssignment(status)) return false;
    if (!request.includeClosing && status == "CL") return false;
    return true;
}

void addTurnover(TurnoverLine& line, const TurnoverRequest& request, std::string_view instrument,
                 std::string_view status, const Decimal& quantity, const Decimal& price,
                 const Decimal& strike) {
    const bool future = startsWith(instrument, "FUT");
    const bool option = startsWith(instrument, "OPT");
    // Any other instrument has no turnover column to go to.
    if (!future && !option) return;
    if (quantity.isNull()) return;
    const Decimal rate = turnoverRate(request.basis, option, status, price, strike);
    if (rate.isNull()) return;
    const Decimal amount = quantity.abs() * rate;
    // The references choose the future or option columns once for the additions below. Quantity -4
    // at rate 25.5 makes 102, added to sale and turn while buy stays. Quantity 0 touches neither
    // buy nor sale.
    Decimal& buy = future ? line.futBuy : line.optBuy;
    Decimal& sale = future ? line.futSale : line.optSale;
    Decimal& turn = future ? line.futTurn : line.optTurn;
    if (quantity.sign() > 0) buy = buy + amount;
    if (quantity.sign() < 0) sale = sale + amount;
    turn = turn + amount;
}

// What a line stands for. ByClient leaves the date invalid and fills in the client and client
// master fields; ByDate and ByExpiry do the reverse and keep their date in tradeDate.
enum class Grouping { ByClient, ByDate, ByExpiry };

using LineKey = std::tuple<QDate, QString, QString, QString, QString, QString, QString>;

// The order of the fields is the order of the lines in the result: date first, then client, with
// the trade type last. Fields a grouping leaves unset are equal in all its lines and so neither
// split nor reorder them.
LineKey keyOf(const TurnoverLine& line) {
    return {line.tradeDate, line.client, line.name, line.branch, line.group, line.subBranch, line.tradeType};
}

// The trade types of tradeType(), by the texts as read.
enum class TypeOfTrade : char { None, FutureDaily, FutureExpiry, OptionDaily, OptionExpiry };

// "CL" counts for futures only, "EX" and "AS" for options only. Other pairs, such as a future with
// "EX", give None. The comparison works on the views, so no QString is made per row.
TypeOfTrade typeOfTrade(std::string_view instrument, std::string_view status) {
    if (startsWith(instrument, "FUT")) {
        if (status == "11") return TypeOfTrade::FutureDaily;
        if (status == "CL") return TypeOfTrade::FutureExpiry;
    } else if (startsWith(instrument, "OPT")) {
        if (status == "11") return TypeOfTrade::OptionDaily;
        if (status == "EX" || status == "AS") return TypeOfTrade::OptionExpiry;
    }
    return TypeOfTrade::None;
}

// None gives an empty text. sumLines() calls this once per new sum, not once per row.
QString typeText(TypeOfTrade type) {
    switch (type) {
        case TypeOfTrade::FutureDaily:
            return QStringLiteral("FDLY");
        case TypeOfTrade::FutureExpiry:
            return QStringLiteral("FUTEXP");
        case TypeOfTrade::OptionDaily:
            return QStringLiteral("OPTDLY");
        case TypeOfTrade::OptionExpiry:
            return QStringLiteral("OPEXP");
        case TypeOfTrade::None:
            break;
    }
    return {};
}

// The sums of one client code (the code shown and the trade's CLIENTCODE, NULL apart), trade
// type and date (of the date-wise and expiry-wise lines), found by the bytes of their keys as
// read: a hash and one comparison a row.
struct ClientSums {
    TurnoverLine line;                      // the date, code and trade type, and the figures
    std::optional<std::string> clientCode;  // CLIENTCODE, which finds the client master's rows
};

class ClientSumTable {
public:
    // The sums of `key`, made by `make` when the key is new.
    template <class Make>
    ClientSums& sums(const std::string& key, Make&& make) {
        const std::size_t hash = std::hash<std::string>()(key);
        // The index offered for a new key is the one its entries get below. The stored hash is
        // compared before the key, so a different hash costs no text comparison.
        const auto [at, added] = table_.find(
            hash, static_cast<std::uint32_t>(keys_.size()),
            [&](std::uint32_t i) { return hashes_[i] == hash && keys_[i] == key; },
            [&](std::uint32_t i) { return hashes_[i]; });
        if (!added) return sums_[at];
        // keys_, hashes_ and sums_ grow together, one entry each per new key, so that one index
        // fits all three.
        keys_.push_back(key);
        hashes_.push_back(hash);
        return sums_.emplace_back(make());
    }
    std::size_t size() const { return sums_.size(); }
    const ClientSums& operator[](std::size_t i) const { return sums_[i]; }

private:
    core::IndexTable table_;
    std::vector<std::string> keys_;
    std::vector<std::size_t> hashes_;
    core::ChunkedVector<ClientSums> sums_;
};

// A key text into `key`, its length first (or a NULL mark), so that no two lists of texts give
// the same bytes.
void addKeyText(std::string& key, std::optional<std::string_view> text) {
    // "AB", "C" is stored as 2 AB 1 C and "A", "BC" as 1 A 2 BC, which differ although the letters
    // are the same. A NULL writes only UINT32_MAX and an empty text only 0, so those two stay
    // apart as well.
    const std::uint32_t size = text ? static_cast<std::uint32_t>(text->size()) : UINT32_MAX;
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    if (text) key.append(*text);
}

// The client master's conditions of the request (" and ..." on PARTYMST's own columns), bound.
TurnoverStatement partyConditions(const TurnoverRequest& request) {
    // Only filled fields add a piece, so an empty sql means no condition, which the callers test
    // for. Each piece starts with " and", so a where clause has to stand before it. The columns
    // carry no alias because the pieces go into selects on PARTYMST alone.
    TurnoverStatement conditions;
    if (!request.branch.isEmpty())
        addFilter(conditions, QStringLiteral(" and BRANCHIND = :branch"), QStringLiteral(":branch"),
                  request.branch);
    if (!request.subBranch.isEmpty())
        addFilter(conditions, QStringLiteral(" and SUBBRANCHIND = :subbranch"), QStringLiteral(":subbranch"),
                  request.subBranch);
    if (!request.group.isEmpty())
        addFilter(conditions, QStringLiteral(" and GROUPCLIENT = :grp"), QStringLiteral(":grp"),
                  request.group);
    return conditions;
}

// A client master row as a line shows it.
struct Party {
    QString name;
    QString branch;  // a client without a branch: "HO"
    QString group;
    QString subBranch;
};

// Per client code, its client master rows that pass the request's conditions (a code held twice
// counts its trades twice, as a join with the client master does).
std::unordered_map<std::string, std::vector<Party>> readParties(db::Database& db,
                                                                const TurnoverRequest& request) {
    const TurnoverStatement conditions = partyConditions(request);
    std::unordered_map<std::string, std::vector<Party>> parties;
    db::RowReader rows(db,
                       QStringLiteral("select PAR_CODE, PAR_NAME, COALESCE(BRANCHIND, 'HO'), GROUPCLIENT, "
                                      "SUBBRANCHIND from sysadm.PARTYMST where PAR_CODE is not null") +
                           conditions.sql,
                       conditions.binds);
    while (rows.next())
        parties[std::string(rows.text(0))].push_back({db::textOf(rows.text(1)), db::textOf(rows.text(2)),
                                                      db::textOf(rows.text(3)), db::textOf(rows.text(4))});
    return parties;
}

// Reads the trades of the request and sums them into one line per key of the grouping, in the
// order of the keys. The trades are summed per client code first; each client's sums then go
// to the line of each of its client master rows (a client without one: no name, branch "HO").
std::map<LineKey, TurnoverLine> sumLines(db::Database& db, const TurnoverRequest& request,
                                         Grouping grouping) {
    const TurnoverStatement statement = turnoverStatement(request);
    // Expiry-wise lines are not split by trade type whatever the request says; the type then stays
    // None in each key.
    const bool byType = grouping != Grouping::ByExpiry && request.tradeTypeBreakup;
    const bool narrowedByParty = !partyConditions(request).sql.isEmpty();
    ClientSumTable clients;
    std::unordered_map<std::string, std::vector<Party>> parties;
    {
        // readParties() runs inside the transaction as well, since its reader may bind values too.
        // The block ends the transaction before the join in memory starts.
        db::Transaction read(db);  // the readers' bound values live in it on PostgreSQL
        parties = readParties(db, request);
        db::RowReader rows(db, statement.sql, statement.binds);
        std::string key;
        while (rows.next()) {
            const std::string_view instrument = rows.text(kInstrument);
            const std::string_view status = rows.text(kStatus);
            const TypeOfTrade type = byType ? typeOfTrade(instrument, status) : TypeOfTrade::None;
            const std::optional<std::string_view> clientCode = rows.nullableText(kClientCode);
            // The key is the type's byte, then the code shown or the day, then CLIENTCODE. The
            // grouping is fixed for the whole call, so keys with a code and keys with a day never
            // meet in one table.
            key.clear();
            key += static_cast<char>(type);
            QDate date;
            if (grouping == Grouping::ByClient) {
                addKeyText(key, rows.text(kCode));
            } else {
                date = rows.date(grouping == Grouping::ByDate ? kTradeDate : kExpiryDate);
                // Rows without a valid date form a group of their own: the lowest qint64 is no
                // valid date's Julian day.
                const qint64 day = date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::min();
                key.append(reinterpret_cast<const char*>(&day), sizeof day);
            }
            addKeyText(key, clientCode);
            TurnoverLine& line = clients
                                     .sums(key,
                                           [&] {
                                               // Runs only when the key is new, so the texts are
                                               // converted once per sum.
                                               ClientSums made;
                                               made.line.tradeDate = date;
                                               if (grouping == Grouping::ByClient)
                                                   made.line.client = db::textOf(rows.text(kCode));
                                               made.line.tradeType = typeText(type);
                                               // A copy, because clientCode is a view of the
                                               // current row and the sums outlive the loop.
                                               if (clientCode) made.clientCode.emplace(*clientCode);
                                               return made;
                                           })
                                     .line;
            // Added for each row, before the turnover test; a NULL brokerage counts 0.
            line.brokerage = line.brokerage + rows.decimal(kBrokerage).valueOr(Decimal(0));
            const Decimal price = rows.decimal(kPrice);
            if (inTurnoverHalf(request, status, price))
                addTurnover(line, request, instrument, status, rows.decimal(kQuantity), price,
                            rows.decimal(kStrike));
        }
    }
    std::map<LineKey, TurnoverLine> lines;
    const std::vector<Party> noParty{Party{{}, QStringLiteral("HO"), {}, {}}};
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const ClientSums& sums = clients[i];
        // A NULL CLIENTCODE matches no client master row, just as in a join on that column;
        // readParties() reads no NULL codes either.
        const auto found = sums.clientCode ? parties.find(*sums.clientCode) : parties.end();
        const std::vector<Party>* own = found != parties.end() ? &found->second : nullptr;
        // With a branch, sub-branch or group asked for, a client without a passing row must not
        // fall back to noParty, or it would show under "HO" against the request.
        if (!own && narrowedByParty) continue;  // no client master row passes
        // A client with two master rows adds its sums twice: a turnover of 100 makes 200 on a
        // date's line, or two lines of 100 by client if the rows differ in name.
        for (const Party& party : own ? *own : noParty) {
            TurnoverLine keyed;
            keyed.tradeDate = sums.line.tradeDate;
            keyed.tradeType = sums.line.tradeType;
            // For dates the party's fields stay unset, so that all clients of one day fall into
            // the same line.
            if (grouping == Grouping::ByClient) {
                keyed.client = sums.line.client;
                keyed.name = party.name;
                keyed.branch = party.branch;
                keyed.group = party.group;
                keyed.subBranch = party.subBranch;
            }
            const LineKey lineKey = keyOf(keyed);
            // Several sums can meet in one line, for example two CLIENTCODEs under one ORGCLIENTID
            // whose master rows read alike. The line starts with its key fields, and addFigures()
            // brings the first figures as it does the later ones.
            auto at = lines.find(lineKey);
            if (at == lines.end()) at = lines.emplace(lineKey, keyed).first;
            at->second.addFigures(sums.line);
        }
    }
    return lines;
}

}  // namespace

// Adds the figures only and leaves date, client and type alone. A new figure has to be added here
// too, or it is lost in the joined lines, the consolidated lines and the totals.
void TurnoverLine::addFigures(const TurnoverLine& other) {
    futBuy = futBuy + other.futBuy;
    futSale = futSale + other.futSale;
    futTurn = futTurn + other.futTurn;
    optBuy = optBuy + other.optBuy;
    optSale = optSale + other.optSale;
    optTurn = optTurn + other.optTurn;
    brokerage = brokerage + other.brokerage;
}

// Uses the same rule as the summed rows: "OPTIDX" with "AS" gives "OPEXP", "FUTIDX" with "AS" an
// empty text.
QString tradeType(const QString& instrumentType, const QString& status) {
    return typeText(typeOfTrade(instrumentType.toStdString(), status.toStdString()));
}

TurnoverStatement turnoverStatement(const TurnoverRequest& request) {
    TurnoverStatement statement;
    // The code shown may be ORGCLIENTID, but CLIENTCODE is selected beside it because the client
    // master is found by that.
    const QString code =
        request.originalClientCode ? QStringLiteral("c.ORGCLIENTID") : QStringLiteral("c.CLIENTCODE");
    // Column and table names cannot be bound, so they go in as text; the dates are bound, and both
    // ends belong to the period. A NULL status is not selected, since "not in" is not true for it.
    statement.sql = QStringLiteral(
                        "select c.TRADE_DATE, c.EXPIRYDATE, %1, c.CLIENTCODE, c.INSTRUMENT_TYPE, "
                        "c.TRADESTATUS, c.TRN_QTY, c.TRADEPRICE, c.STRIKEPRICE, c.TRN_BROK from %2 c "
                        "where c.TRADE_DATE >= :from and c.TRADE_DATE <= :to and c.TRADESTATUS not in ('13')")
                        .arg(code, qualifiedName(request.table));
    statement.binds << std::pair{QStringLiteral(":from"), QVariant(request.from)}
                    << std::pair{QStringLiteral(":to"), QVariant(request.to)};
    // An empty type and "All" both mean no filter.
    if (!request.instrumentType.isEmpty() && request.instrumentType != QLatin1String("All"))
        addFilter(statement, QStringLiteral(" and c.INSTRUMENT_TYPE = :instrument"),
                  QStringLiteral(":instrument"), request.instrumentType);
    // The firm's own clearing-member code; a settings row without one leaves no code out.
    if (!request.includeExchangeCode)
        statement.sql += QStringLiteral(
            " and c.CLIENTCODE not in (select FOCMID from sysadm.para where FOCMID is not null)");
    // Added only when there is a condition, so that without one a client missing from PARTYMST
    // keeps its trades and reaches sumLines()'s noParty.
    const TurnoverStatement party = partyConditions(request);
    if (!party.sql.isEmpty()) {
        statement.sql +=
            QStringLiteral(
                " and c.CLIENTCODE in (select PAR_CODE from sysadm.PARTYMST where PAR_CODE is not null") +
            party.sql + QLatin1Char(')');
        // The party placeholders join the statement's own, so a new filter needs a name used in
        // neither.
        statement.binds << party.binds;
    }
    // The lower bound switches the range on; clientTo is not looked at without it. Both ends are
    // included.
    if (!request.clientFrom.isEmpty()) {
        // An empty upper bound is NULL: no client.
        addFilter(statement, QStringLiteral(" and c.CLIENTCODE >= :clientfrom"),
                  QStringLiteral(":clientfrom"), request.clientFrom);
        addFilter(statement, QStringLiteral(" and c.CLIENTCODE <= :clientto"), QStringLiteral(":clientto"),
                  request.clientTo);
    }
    if (!request.clientGroup.isEmpty())
        addFilter(statement,
                  QStringLiteral(" and c.CLIENTCODE in (select CLIENTCD from sysadm.ACGROUP where GROUPID = "
                                 ":clientgroup)"),
                  QStringLiteral(":clientgroup"), request.clientGroup);
    if (!request.userId.isEmpty())
        addFilter(statement, QStringLiteral(" and c.USERID = :userid"), QStringLiteral(":userid"),
                  request.userId);
    // Trades without an ORGCLIENTID have no code to show and are left out.
    if (request.originalClientCode) statement.sql += QStringLiteral(" and c.ORGCLIENTID is not null");
    return statement;
}

QList<TurnoverLine> readTurnover(db::Database& db, const TurnoverRequest& request) {
    const std::map<LineKey, TurnoverLine> lines =
        sumLines(db, request, request.dateWise ? Grouping::ByDate : Grouping::ByClient);
    QList<TurnoverLine> result;
    if (!request.consolidated) {
        // The brokerage is tested on the finished line, not per trade: trades with 5 and -5 sum to
        // 0 and their line is kept.
        for (const auto& [key, line] : lines)
            if (!request.withoutBrokerageOnly || line.brokerage.isZero()) result << line;
        return result;
    }
    // Consolidated: the lines kept summed over the whole period, one per trade type.
    std::map<QString, TurnoverLine> perType;
    for (const auto& [key, line] : lines) {
        // Whole lines are dropped before the summing, so the choice depends on the grouping: by
        // date a single day with brokerage goes, by client a single client.
        if (request.withoutBrokerageOnly && !line.brokerage.isZero()) continue;
        auto found = perType.find(line.tradeType);
        if (found == perType.end()) {
            TurnoverLine total;
            total.tradeType = line.tradeType;
            found = perType.emplace(line.tradeType, total).first;
        }
        found->second.addFigures(line);
    }
    // The map orders the lines by type text: the empty one first, then "FDLY", "FUTEXP", "OPEXP",
    // "OPTDLY". Without the breakup by type there is at most one line.
    for (const auto& [type, line] : perType) result << line;
    return result;
}

// The expiry date comes back in each line's tradeDate, where turnoverCells() looks for it. The
// request's dateWise, consolidated and withoutBrokerageOnly have no effect here.
QList<TurnoverLine> readTurnoverByExpiry(db::Database& db, const TurnoverRequest& request) {
    const std::map<LineKey, TurnoverLine> lines = sumLines(db, request, Grouping::ByExpiry);
    QList<TurnoverLine> result;
    for (const auto& [key, line] : lines) result << line;
    return result;
}

// Eleven headings in the order turnoverCells() fills its cells; a column added to one has to be
// added to the other at the same place.
QStringList turnoverHeadings(TurnoverGridMode mode) {
    const QString first = mode == TurnoverGridMode::Date     ? QStringLiteral("Date")
                          : mode == TurnoverGridMode::Expiry ? QStringLiteral("Expiry date")
                                                             : QStringLiteral("Code");
    return {first,
            QStringLiteral("Name"),
            QStringLiteral("Branch"),
            QStringLiteral("Fut_Buy Turnover"),
            QStringLiteral("Fut Sale TurnOver"),
            QStringLiteral("Fut Turn"),
            QStringLiteral("Opt Buy Turnover"),
            QStringLiteral("Opt Sale Turn"),
            QStringLiteral("Opt Turn"),
            QStringLiteral("Total Turn"),
            QStringLiteral("Brokerage")};
}

QStringList turnoverCells(const TurnoverLine& line, TurnoverGridMode mode) {
    using core::report::amountText;
    QStringList cells;
    // Each case gives three cells, so the figures start at the same column in all modes. Date
    // lines leave Name and Branch empty, and an invalid date gives an empty first cell.
    switch (mode) {
        case TurnoverGridMode::Client:
            cells << line.client << line.name << line.branch;
            break;
        case TurnoverGridMode::Date:
        case TurnoverGridMode::Expiry:
            cells << line.tradeDate.toString(QStringLiteral("dd-MM-yyyy")) << QString() << QString();
            break;
    }
    cells << amountText(line.futBuy) << amountText(line.futSale) << amountText(line.futTurn)
          << amountText(line.optBuy) << amountText(line.optSale) << amountText(line.optTurn)
          << amountText(line.totalTurn()) << amountText(line.brokerage);
    return cells;
}

QStringList turnoverTotals(const QList<TurnoverLine>& lines) {
    TurnoverLine total;
    for (const TurnoverLine& line : lines) total.addFigures(line);
    QStringList cells = turnoverCells(total, TurnoverGridMode::Client);
    // Client mode serves only for the shape of the row; its code, name and branch cells are
    // emptied because a sum belongs to no single client.
    cells[0].clear();
    cells[1].clear();
    cells[2].clear();
    return cells;
}

}  // namespace trades
