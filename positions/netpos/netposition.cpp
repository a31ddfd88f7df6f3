#include "positions/netpos/netposition.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "core/textpool.h"
#include "positions/netpos/dayprices.h"
#include "positions/netpos/traderows.h"

namespace positions {

using core::Decimal;

namespace {

QString text(const Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

// The sums of one client and contract.
struct Group {
    NetPositionRow row;
    bool futures = false;
    Decimal optionClose;  // the option price term of the MTM
    core::DecimalSum bf, pur, purValue, sale, saleValue, net, value, obligation;
};

// A group's identity: the ids of its texts, its expiry and figures.
struct GroupKey {
    int code, name, instrument, symbol, optionType, mobile;
    qint64 expiry;
    Decimal close, strike, optionClose;
    bool operator==(const GroupKey& o) const {
        return code == o.code && name == o.name && instrument == o.instrument && symbol == o.symbol &&
               optionType == o.optionType && mobile == o.mobile && expiry == o.expiry &&
               close.sameAs(o.close) && strike.sameAs(o.strike) && optionClose.sameAs(o.optionClose);
    }
};

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& k) const {
        std::size_t h = 0;
        for (const std::size_t part :
             {std::size_t(k.code), std::size_t(k.name), std::size_t(k.instrument), std::size_t(k.symbol),
              std::size_t(k.optionType), std::size_t(k.mobile), std::size_t(k.expiry), k.close.hash(),
              k.strike.hash(), k.optionClose.hash()})
            h = (h ^ part) * 0x9e3779b97f4a7c15ULL, h ^= h >> 29;
        return h;
    }
};

// Every trade row matching `where`, joined with the client master and the price rows of the
// business date (R) and the previous closing date (R1): futures take a price row of any option
// type, options only one of their own. Grouped per client, contract, closing rate and mobile
// number, in key order.
QList<NetPositionRow> readGroups(db::Database& db, const QString& where, const db::Binds& binds,
                                 const NetPositionFilter& filter) {
    const Decimal zero(0);
    std::deque<Group> groups;  // grows without moving the groups
    std::unordered_map<GroupKey, std::size_t, GroupKeyHash> index;
    readTradeRows(db, ClientJoin::Outer, where, binds, filter.curDate, filter.pClosDate,
                  [&](const TradeRow& t) {
                      const bool opening = t.opening;
                      const Decimal& qty = t.qty;
                      const Decimal& price = t.price;
                      const Decimal& brok = t.brokerage;
                      const Decimal today = t.todayClose.valueOr(zero);
                      const Decimal previous = t.previousClose.valueOr(zero);
                      // The business date's close unless it is missing or 0, then the previous close.
                      const Decimal close = today.isZero() ? previous : today;
                      const Decimal optionClose = filter.optionMtm ? previous : zero;

                      const GroupKey key{t.codeId,       t.nameId,   t.instrumentId,         t.symbolId,
                                         t.optionTypeId, t.mobileId, t.expiry.toJulianDay(), close,
                                         t.strike,       optionClose};
                      const auto [at, added] = index.try_emplace(key, groups.size());
                      if (added) {
                          Group& group = groups.emplace_back();
                          NetPositionRow& row = group.row;
                          row.code = t.code;
                          row.name = t.name;
                          row.instrumentType = t.instrumentType;
                          row.symbol = t.symbol;
                          row.expiry = t.expiry;
                          row.optionType = t.optionType;
                          row.strike = t.strike;
                          row.closeRate = close;
                          row.mobile = t.mobile;
                          group.futures = t.instrumentType.startsWith(QLatin1String("FUT"));
                          group.optionClose = optionClose;
                      }
                      Group& g = groups[at->second];
                      const int sign = qty.isNull() ? 0 : qty.sign();
                      const Decimal notOpening = opening ? zero : qty;
                      const Decimal value = qty * price + brok;
                      g.bf.add(opening ? qty : zero);
                      g.pur.add(sign == 1 ? notOpening : zero);
                      g.purValue.add(sign == 1 ? notOpening * price + brok : zero);
                      g.sale.add(sign == -1 ? notOpening.abs() : zero);
                      g.saleValue.add(sign == -1 ? notOpening * price + brok : zero);
                      g.net.add(qty);
                      g.value.add(value);
                      // Futures settle their mark-to-market; options the premium of the rows that are not
                      // opening positions; other instruments nothing.
                      if (g.futures)
                          g.obligation.add(value);
                      else if (t.instrumentType.startsWith(QLatin1String("OPT")))
                          g.obligation.add(opening ? zero : value);
                  });

    // In the order of the groups' texts.
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const NetPositionRow& r = groups[i].row;
        order.emplace_back(QStringList{r.code, r.name, r.instrumentType, r.symbol,
                                       r.expiry.toString(Qt::ISODate), keyOf(r.closeRate), r.optionType,
                                       keyOf(r.strike), r.mobile, keyOf(groups[i].optionClose)}
                               .join(QChar(0x1f)),
                           i);
    }
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) < 0; });
    QList<NetPositionRow> rows;
    rows.reserve(static_cast<qsizetype>(groups.size()));
    for (const auto& [text, i] : order) {
        Group& g = groups[i];
        NetPositionRow row = std::move(g.row);
        row.bfQty = g.bf.value();
        row.purQty = g.pur.value();
        row.purValue = g.purValue.value();
        row.saleQty = g.sale.value();
        row.saleValue = g.saleValue.value().abs();
        row.netQty = g.net.value();
        row.netValue = zero - g.value.value();
        if (row.netQty.isNull())
            row.avgRate = Decimal::null();
        else if (row.netQty.isZero())
            row.avgRate = zero;
        else  // ROUND half away from zero, as the database rounds
            row.avgRate = (g.value.value().abs() / row.netQty.abs()).round(2);
        row.mtm = row.netQty * (g.futures ? row.closeRate : g.optionClose) - g.value.value();
        row.obligation = row.netQty * (g.futures ? row.closeRate : zero) - g.obligation.value();
        rows << std::move(row);
    }
    return rows;
}

// One row per contract, closing rate and mobile number: the sums of the clients' rows.
QList<NetPositionRow> summarise(const QList<NetPositionRow>& rows) {
    struct Sums {
        NetPositionRow row;
        core::DecimalSum bf, pur, purValue, sale, saleValue, net, netValue, mtm, obligation;
    };
    QMap<QString, Sums> groups;
    for (const NetPositionRow& r : rows) {
        const QString key =
            QStringList{r.mobile,     r.instrumentType, r.symbol,          r.expiry.toString(Qt::ISODate),
                        r.optionType, keyOf(r.strike),  keyOf(r.closeRate)}
                .join(QChar(0x1f));
        auto at = groups.find(key);
        if (at == groups.end()) {
            at = groups.insert(key, Sums{});
            at->row = r;
            at->row.code.clear();
            at->row.name.clear();
            at->row.avgRate = Decimal(0);
        }
        at->bf.add(r.bfQty);
        at->pur.add(r.purQty);
        at->purValue.add(r.purValue);
        at->sale.add(r.saleQty);
        at->saleValue.add(r.saleValue);
        at->net.add(r.netQty);
        at->netValue.add(r.netValue);
        at->mtm.add(r.mtm);
        at->obligation.add(r.obligation);
    }
    QList<NetPositionRow> result;
    for (const Sums& s : std::as_const(groups)) {
        NetPositionRow row = s.row;
        row.bfQty = s.bf.value();
        row.purQty = s.pur.value();
        row.purValue = s.purValue.value();
        row.saleQty = s.sale.value();
        row.saleValue = s.saleValue.value();
        row.netQty = s.net.value();
        row.netValue = s.netValue.value();
        row.mtm = s.mtm.value();
        row.obligation = s.obligation.value();
        result << row;
    }
    return result;
}

}  // namespace

NetPositionFilter NetPositionFilter::fromGlobals() {
    NetPositionFilter filter;
    filter.curDate = dates::fromText(functions::gCurDate);
    filter.pClosDate = dates::fromText(functions::gPClosDate);
    return filter;
}

QList<NetPositionRow> readNetPosition(db::Database& db, const NetPositionFilter& filter) {
    QString where = QStringLiteral(" AND T.TRADE_DATE >= :cur AND T.TRADE_DATE <= :cur");
    db::Binds binds{{QStringLiteral(":cur"), dateBind(filter.curDate)}};
    auto add = [&](const QString& value, const QString& condition, const QString& placeholder) {
        if (value.isEmpty()) return;
        where += condition;
        binds << std::pair{placeholder, QVariant(value)};
    };
    add(filter.client, QStringLiteral(" AND T.CLIENTCODE = :client"), QStringLiteral(":client"));
    add(filter.branch, QStringLiteral(" AND P.BRANCHIND = :branch"), QStringLiteral(":branch"));
    add(filter.group, QStringLiteral(" AND P.GROUPCLIENT = :grp"), QStringLiteral(":grp"));
    add(filter.ctclShort,
        QStringLiteral(
            " AND SUBSTR(T.TRN_CTCLID, 1, 12) IN (SELECT SUBSTR(CTCLID, 1, 12) FROM sysadm.fobranchfile"
            " WHERE BRANCHCODE = :ctclshort)"),
        QStringLiteral(":ctclshort"));
    add(filter.ctclFull, QStringLiteral(" AND SUBSTR(T.TRN_CTCLID, 1, 12) = :ctclfull"),
        QStringLiteral(":ctclfull"));
    add(filter.neatId, QStringLiteral(" AND T.USERID = :neat"), QStringLiteral(":neat"));
    if (filter.todayOnly) where += QStringLiteral(" AND T.TRADESTATUS <> '13'");
    const QList<NetPositionRow> rows = readGroups(db, where, binds, filter);
    return filter.groupSummary ? summarise(rows) : rows;
}

QString netPositionViewerCaption() {
    return QStringLiteral("Statement of Securities Transaction Tax for Derivative ");
}

core::report::Report netPositionReport(const QList<NetPositionRow>& rows, const NetPositionFilter& filter) {
    using core::report::amountText;
    using core::report::Row;
    using core::report::RowKind;
    core::report::Report report;
    report.title =
        QStringLiteral("Net Position as on %1").arg(filter.curDate.toString(QStringLiteral("dd-MM-yyyy")));
    const QStringList captions{"Ins Type", "Symbol",     "Expiry",   "Opt Type",   "Strike",  "BF Qty",
                               "Pur Qty",  "Pur Value",  "Sale Qty", "Sale Value", "Net Qty", "Net Value",
                               "Avg Rate", "Close Rate", "MTM",      "Obligation"};
    for (int i = 0; i < captions.size(); ++i) report.columns << core::report::Column{captions[i], i >= 4};

    struct Totals {
        core::DecimalSum purValue, saleValue, netValue, mtm, obligation;
        void add(const NetPositionRow& r) {
            purValue.add(r.purValue);
            saleValue.add(r.saleValue);
            netValue.add(r.netValue);
            mtm.add(r.mtm);
            obligation.add(r.obligation);
        }
        Row row(const QString& caption) const {
            const Decimal zero(0);
            auto a = [&](const core::DecimalSum& s) { return amountText(s.value().valueOr(zero)); };
            return Row{{caption, "", "", "", "", "", "", a(purValue), "", a(saleValue), "", a(netValue), "",
                        "", a(mtm), a(obligation)},
                       RowKind::Total};
        }
    };

    // Grouped per client, or per mobile number in the summary, in the order of the rows.
    auto groupOf = [&](const NetPositionRow& r) {
        return filter.groupSummary ? QStringLiteral("Mobile No: %1").arg(r.mobile)
                                   : QStringLiteral("Client: %1 %2").arg(r.code, r.name).trimmed();
    };
    // The rows' indices per group, the groups in the order they first come; a row of the same
    // client (or mobile number) as the row before it is in that row's group.
    std::vector<QString> labels;
    std::vector<std::vector<qsizetype>> members;
    QHash<QString, std::size_t> groupIndex;
    std::size_t current = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const NetPositionRow& r = rows[i];
        const NetPositionRow* before = i > 0 ? &rows[i - 1] : nullptr;
        const bool same = before && (filter.groupSummary ? before->mobile == r.mobile
                                                         : before->code == r.code && before->name == r.name);
        if (!same) {
            const QString g = groupOf(r);
            auto at = groupIndex.constFind(g);
            if (at == groupIndex.constEnd()) {
                at = groupIndex.insert(g, labels.size());
                labels.push_back(g);
                members.emplace_back();
            }
            current = *at;
        }
        members[current].push_back(i);
    }
    report.rows.reserve(report.rows.size() + rows.size() + 2 * static_cast<qsizetype>(labels.size()) + 1);
    Totals grand;
    for (std::size_t gi = 0; gi < labels.size(); ++gi) {
        report.rows << Row{{labels[gi]}, RowKind::Group};
        Totals totals;
        for (const qsizetype i : members[gi]) {
            const NetPositionRow& r = rows[i];
            report.rows << Row{{r.instrumentType, r.symbol, r.expiry.toString(QStringLiteral("dd-MM-yyyy")),
                                r.optionType, text(r.strike), text(r.bfQty), text(r.purQty),
                                amountText(r.purValue), text(r.saleQty), amountText(r.saleValue),
                                text(r.netQty), amountText(r.netValue), amountText(r.avgRate),
                                amountText(r.closeRate), amountText(r.mtm), amountText(r.obligation)}};
            totals.add(r);
            grand.add(r);
        }
        report.rows << totals.row(QStringLiteral("Total"));
    }
    report.rows << grand.row(QStringLiteral("Grand Total"));
    return report;
}

bool exportNetPosition(db::Database& db, const NetPositionFilter& filter, const QString& path,
                       QString* error) {
    QList<NetPositionRow> rows;
    try {
        rows = readNetPosition(db, filter);
    } catch (const db::DbError& e) {
        if (error) *error = e.message();
        return false;
    }
    return core::report::writeText(netPositionReport(rows, filter), path, error, 60);
}

namespace {

void appendKey(std::string& key, std::optional<std::string_view> text) {
    if (!text) {
        key += '\x01';
        return;
    }
    key += '\x02';
    const auto size = static_cast<std::uint32_t>(text->size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(text->data(), text->size());
}

// The futures obligation summed over the futures rows one at a time. Per client and contract at
// a closing rate the MTM is the net quantity at the close less the sum of quantity x price +
// brokerage, NULL when either sum is; while every row with a quantity has a price too, those MTMs
// add up to the rows' own terms, whatever the groups. Nothing when some row has a quantity but no
// price: whether its quantity counts depends on the rest of its group.
std::optional<Decimal> futuresObligationOfRows(db::Database& db, const QDate& curDate,
                                               const QDate& pClosDate) {
    const DayCloses dayCloses(db, curDate, pClosDate);
    db::Transaction tx(db);
    // The outer join with the client master brings a trade once for each master row of its client
    // code: joined only when some code is listed more than once.
    bool repeatedCodes = false;
    {
        db::Query q(db, QStringLiteral("SELECT PAR_CODE FROM sysadm.partymst WHERE PAR_CODE IS NOT NULL"
                                       " GROUP BY PAR_CODE HAVING COUNT(*) > 1"));
        q.exec();
        repeatedCodes = q.next();
    }
    db::RowReader q(
        db, QStringLiteral("SELECT T.INSTRUMENT_TYPE, T.TRN_QTY, T.TRADEPRICE, T.TRN_BROK,"
                           " T.SECURITYNAME, T.STRIKEPRICE, T.OPTIONTYPE FROM sysadm.fotrnmast T") +
                (repeatedCodes ? QStringLiteral(" LEFT JOIN sysadm.partymst P ON P.PAR_CODE = T.CLIENTCODE")
                               : QString()) +
                QStringLiteral(" WHERE T.INSTRUMENT_TYPE LIKE 'FUT%'"));
    const Decimal zero(0);
    // The closing rate of each price row pair matching a contract (futures take the business
    // date's close unless it is missing or 0, then the previous close; others, which only a
    // case-blind LIKE lets in, are valued at 0), per contract as read.
    std::unordered_map<std::string, std::vector<Decimal>> contracts;
    core::TextPool optionTypes;
    std::vector<Decimal> todayCloses, previousCloses;
    std::string key;
    Decimal total;
    bool any = false;
    while (q.next()) {
        const Decimal qty = q.decimal(1);
        if (qty.isNull()) continue;  // adds to no sum
        const Decimal price = q.decimal(2);
        if (price.isNull()) return std::nullopt;
        const std::string_view instrument = q.text(0);
        const bool future = instrument.starts_with("FUT");
        const std::optional<std::string_view> name = q.nullableText(4);
        const Decimal strike = q.decimal(5).valueOr(zero);
        // A future takes the price rows of any option type: its own is not looked at.
        const std::optional<std::string_view> optionType =
            future ? std::optional<std::string_view>(std::string_view()) : q.nullableText(6);
        key.clear();
        key += future ? 'F' : 'O';
        appendKey(key, name);
        const Decimal::Int128 coefficient = strike.coefficient();
        const std::int16_t scale = std::int16_t(strike.scale());
        key.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
        key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
        appendKey(key, optionType);
        auto found = contracts.find(key);
        if (found == contracts.end()) {
            dayCloses.match(name, strike, future,
                            optionTypes.text(optionTypes.intern(optionType.value_or(std::string_view()))),
                            !optionType, todayCloses, previousCloses);
            std::vector<Decimal> closes;
            for (const Decimal& today : todayCloses)
                for (const Decimal& previous : previousCloses) {
                    const Decimal t = today.valueOr(zero);
                    closes.push_back(future ? (t.isZero() ? previous.valueOr(zero) : t) : zero);
                }
            found = contracts.emplace(key, std::move(closes)).first;
        }
        const Decimal cost = qty * price + q.decimal(3).valueOr(zero);
        for (const Decimal& close : found->second) total += qty * close - cost;
        any = true;
    }
    return any ? total : Decimal::null();
}

}  // namespace

Decimal futuresObligation(db::Database& db, const QDate& curDate, const QDate& pClosDate) {
    if (const std::optional<Decimal> sum = futuresObligationOfRows(db, curDate, pClosDate)) return *sum;
    NetPositionFilter filter;
    filter.curDate = curDate;
    filter.pClosDate = pClosDate;
    core::DecimalSum sum;
    for (const NetPositionRow& row :
         readGroups(db, QStringLiteral(" AND T.INSTRUMENT_TYPE LIKE 'FUT%'"), {}, filter))
        sum.add(row.mtm);
    return sum.value();
}

Decimal optionsObligation(db::Database& db) {
    db::Transaction tx(db);
    db::RowReader q(db, QStringLiteral("SELECT TRN_QTY, TRADEPRICE FROM sysadm.fotrnmast"
                                       " WHERE INSTRUMENT_TYPE LIKE 'OPT%' AND TRADESTATUS = '11'"));
    core::DecimalSum sum;
    while (q.next()) sum.add(q.decimal(0) * q.decimal(1));
    return sum.value().isNull() ? sum.value() : Decimal(0) - sum.value();
}

QString obligationText(const Decimal& value) {
    // Two decimals, half away from zero as the format of the amount rounds.
    return core::report::amountText(value.valueOr(Decimal(0)), 2);
}

}  // namespace positions
