#include "trades/turnoverquery.h"

#include <map>
#include <tuple>

#include "core/db/query.h"
#include "core/report/report.h"

namespace trades {

namespace {

using core::Decimal;

// Result columns of turnoverStatement().
enum StatementColumn : int {
    kTradeDate,
    kExpiryDate,
    kCode,
    kName,
    kBranch,
    kGroup,
    kSubBranch,
    kInstrument,
    kStatus,
    kQuantity,
    kPrice,
    kStrike,
    kBrokerage,
};

void addFilter(TurnoverStatement& statement, const QString& piece, const QString& placeholder,
               const QString& value) {
    statement.sql += piece;
    statement.binds << std::pair{placeholder, QVariant(value)};
}

bool isExerciseOrAssignment(const QString& status) {
    return status == QLatin1String("EX") || status == QLatin1String("AS");
}

// The rate that turns a quantity into turnover. A NULL strike counts 0 wherever the strike
// enters, so a future (which has none) still gets its price under the strike bases.
Decimal turnoverRate(TurnoverBasis basis, bool option, const QString& status, const Decimal& price,
                     const Decimal& strikeOrNull) {
    const Decimal strike = strikeOrNull.valueOr(Decimal(0));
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
    return price;
}

// Whether a row of the brokerage half is in the turnover half too: it has a price, and its
// status is asked for.
bool inTurnoverHalf(const TurnoverRequest& request, const QString& status, const Decimal& price) {
    if (price.isNull() || price.isZero()) return false;
    if (!request.includeExerciseAssignment && isExerciseOrAssignment(status)) return false;
    if (!request.includeClosing && status == QLatin1String("CL")) return false;
    return true;
}

void addTurnover(TurnoverLine& line, const TurnoverRequest& request, const QString& instrument,
                 const QString& status, const Decimal& quantity, const Decimal& price,
                 const Decimal& strike) {
    const bool future = instrument.startsWith(QLatin1String("FUT"));
    const bool option = instrument.startsWith(QLatin1String("OPT"));
    if (!future && !option) return;
    if (quantity.isNull()) return;
    const Decimal rate = turnoverRate(request.basis, option, status, price, strike);
    if (rate.isNull()) return;
    const Decimal amount = quantity.abs() * rate;
    Decimal& buy = future ? line.futBuy : line.optBuy;
    Decimal& sale = future ? line.futSale : line.optSale;
    Decimal& turn = future ? line.futTurn : line.optTurn;
    if (quantity.sign() > 0) buy = buy + amount;
    if (quantity.sign() < 0) sale = sale + amount;
    turn = turn + amount;
}

using LineKey = std::tuple<QDate, QString, QString, QString, QString, QString, QString>;

enum class Grouping { ByClient, ByDate, ByExpiry };

// Reads the trades of the request and sums them into one line per key of the grouping.
std::map<LineKey, TurnoverLine> sumLines(db::Database& db, const TurnoverRequest& request,
                                         Grouping grouping) {
    const TurnoverStatement statement = turnoverStatement(request);
    db::Query q(db, statement.sql);
    q.exactNumbers().bind(statement.binds).exec();
    std::map<LineKey, TurnoverLine> lines;
    const bool byType = grouping != Grouping::ByExpiry && request.tradeTypeBreakup;
    LineKey key;
    while (q.next()) {
        const QString instrument = q.text(kInstrument);
        const QString status = q.text(kStatus);
        QString type = byType ? tradeType(instrument, status) : QString();
        switch (grouping) {
            case Grouping::ByClient:
                key = LineKey{QDate(),        q.text(kCode),      q.text(kName),  q.text(kBranch),
                              q.text(kGroup), q.text(kSubBranch), std::move(type)};
                break;
            case Grouping::ByDate:
                key = LineKey{q.date(kTradeDate), {}, {}, {}, {}, {}, std::move(type)};
                break;
            case Grouping::ByExpiry:
                key = LineKey{q.date(kExpiryDate), {}, {}, {}, {}, {}, {}};
                break;
        }
        auto found = lines.find(key);
        if (found == lines.end()) {
            TurnoverLine line;
            std::tie(line.tradeDate, line.client, line.name, line.branch, line.group, line.subBranch,
                     line.tradeType) = key;
            found = lines.emplace(key, std::move(line)).first;
        }
        TurnoverLine& line = found->second;
        line.brokerage = line.brokerage + q.decimal(kBrokerage).valueOr(Decimal(0));
        const Decimal price = q.decimal(kPrice);
        if (inTurnoverHalf(request, status, price))
            addTurnover(line, request, instrument, status, q.decimal(kQuantity), price, q.decimal(kStrike));
    }
    return lines;
}

}  // namespace

void TurnoverLine::addFigures(const TurnoverLine& other) {
    futBuy = futBuy + other.futBuy;
    futSale = futSale + other.futSale;
    futTurn = futTurn + other.futTurn;
    optBuy = optBuy + other.optBuy;
    optSale = optSale + other.optSale;
    optTurn = optTurn + other.optTurn;
    brokerage = brokerage + other.brokerage;
}

QString tradeType(const QString& instrumentType, const QString& status) {
    if (instrumentType.startsWith(QLatin1String("FUT"))) {
        if (status == QLatin1String("11")) return QStringLiteral("FDLY");
        if (status == QLatin1String("CL")) return QStringLiteral("FUTEXP");
    } else if (instrumentType.startsWith(QLatin1String("OPT"))) {
        if (status == QLatin1String("11")) return QStringLiteral("OPTDLY");
        if (isExerciseOrAssignment(status)) return QStringLiteral("OPEXP");
    }
    return {};
}

TurnoverStatement turnoverStatement(const TurnoverRequest& request) {
    TurnoverStatement statement;
    const QString code =
        request.originalClientCode ? QStringLiteral("c.ORGCLIENTID") : QStringLiteral("c.CLIENTCODE");
    statement.sql = QStringLiteral(
                        "select c.TRADE_DATE, c.EXPIRYDATE, %1, p1.PAR_NAME, COALESCE(p1.BRANCHIND, 'HO'), "
                        "p1.GROUPCLIENT, p1.SUBBRANCHIND, c.INSTRUMENT_TYPE, c.TRADESTATUS, c.TRN_QTY, "
                        "c.TRADEPRICE, c.STRIKEPRICE, c.TRN_BROK from %2 c left join sysadm.PARTYMST p1 "
                        "on c.CLIENTCODE = p1.PAR_CODE where c.TRADE_DATE >= :from and c.TRADE_DATE <= :to "
                        "and c.TRADESTATUS not in ('13')")
                        .arg(code, qualifiedName(request.table));
    statement.binds << std::pair{QStringLiteral(":from"), QVariant(request.from)}
                    << std::pair{QStringLiteral(":to"), QVariant(request.to)};
    if (!request.instrumentType.isEmpty() && request.instrumentType != QLatin1String("All"))
        addFilter(statement, QStringLiteral(" and c.INSTRUMENT_TYPE = :instrument"),
                  QStringLiteral(":instrument"), request.instrumentType);
    // The firm's own clearing-member code; a settings row without one leaves no code out.
    if (!request.includeExchangeCode)
        statement.sql += QStringLiteral(
            " and c.CLIENTCODE not in (select FOCMID from sysadm.para where FOCMID is not null)");
    if (!request.branch.isEmpty())
        addFilter(statement, QStringLiteral(" and p1.BRANCHIND = :branch"), QStringLiteral(":branch"),
                  request.branch);
    if (!request.subBranch.isEmpty())
        addFilter(statement, QStringLiteral(" and p1.SUBBRANCHIND = :subbranch"),
                  QStringLiteral(":subbranch"), request.subBranch);
    if (!request.group.isEmpty())
        addFilter(statement, QStringLiteral(" and p1.GROUPCLIENT = :grp"), QStringLiteral(":grp"),
                  request.group);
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
    if (request.originalClientCode) statement.sql += QStringLiteral(" and c.ORGCLIENTID is not null");
    return statement;
}

QList<TurnoverLine> readTurnover(db::Database& db, const TurnoverRequest& request) {
    const std::map<LineKey, TurnoverLine> lines =
        sumLines(db, request, request.dateWise ? Grouping::ByDate : Grouping::ByClient);
    QList<TurnoverLine> result;
    if (!request.consolidated) {
        for (const auto& [key, line] : lines)
            if (!request.withoutBrokerageOnly || line.brokerage.isZero()) result << line;
        return result;
    }
    // Consolidated: the lines kept summed over the whole period, one per trade type.
    std::map<QString, TurnoverLine> perType;
    for (const auto& [key, line] : lines) {
        if (request.withoutBrokerageOnly && !line.brokerage.isZero()) continue;
        auto found = perType.find(line.tradeType);
        if (found == perType.end()) {
            TurnoverLine total;
            total.tradeType = line.tradeType;
            found = perType.emplace(line.tradeType, total).first;
        }
        found->second.addFigures(line);
    }
    for (const auto& [type, line] : perType) result << line;
    return result;
}

QList<TurnoverLine> readTurnoverByExpiry(db::Database& db, const TurnoverRequest& request) {
    const std::map<LineKey, TurnoverLine> lines = sumLines(db, request, Grouping::ByExpiry);
    QList<TurnoverLine> result;
    for (const auto& [key, line] : lines) result << line;
    return result;
}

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
    cells[0].clear();
    cells[1].clear();
    cells[2].clear();
    return cells;
}

}  // namespace trades
