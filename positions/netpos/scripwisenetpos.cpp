#include "positions/netpos/scripwisenetpos.h"

#include <QMap>
#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dates.h"
#include "core/decimalvariant.h"
#include "core/globals.h"
#include "core/numbers.h"
#include "positions/netpos/traderows.h"

namespace positions {

using core::Decimal;
using core::DecimalSum;

namespace {

const Decimal kZero(0);

// The sums of one position (a client and contract at one closing rate) or of one symbol and
// option type in the summary.
struct Sums {
    ScripwiseRow row;
    DecimalSum bf, buy, sale, net, value, closeValue, cost;

    void add(const TradeRow& t, const Decimal& close) {
        const bool option = t.instrumentType.startsWith(QLatin1String("OPT"));
        const int sign = t.qty.isNull() ? 0 : t.qty.sign();
        bf.add(t.opening ? t.qty : kZero);
        buy.add(!t.opening && sign == 1 ? t.qty : kZero);
        sale.add(!t.opening && sign == -1 ? t.qty.abs() : kZero);
        net.add(t.qty);
        value.addProduct(t.qty, t.price);
        // The mark-to-market of everything but options: the value at the close less the cost.
        if (option) {
            closeValue.add(kZero);
            cost.add(kZero);
        } else {
            closeValue.addProduct(t.qty, close);
            cost.addProduct(t.qty, t.price);
        }
    }
    ScripwiseRow finished() const {
        ScripwiseRow r = row;
        r.bfQty = bf.value();
        r.buyQty = buy.value();
        r.saleQty = sale.value();
        r.netQty = net.value();
        r.netValue = value.value();
        r.mtm = closeValue.value() - cost.value();
        return r;
    }
};

// A position's identity: the ids of its texts (a NULL option type apart), its expiry and figures.
struct GroupKey {
    int code, name, symbol, optionType;
    qint64 expiry;
    Decimal strike, close;
    bool operator==(const GroupKey& o) const {
        return code == o.code && name == o.name && symbol == o.symbol && optionType == o.optionType &&
               expiry == o.expiry && strike.sameAs(o.strike) && close.sameAs(o.close);
    }
};

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& k) const {
        std::size_t h = 0;
        for (const std::size_t part :
             {std::size_t(k.code), std::size_t(k.name), std::size_t(k.symbol), std::size_t(k.optionType),
              std::size_t(k.expiry), k.strike.hash(), k.close.hash()})
            h = (h ^ part) * 0x9e3779b97f4a7c15ULL, h ^= h >> 29;
        return h;
    }
};

bool kept(const Decimal& net, PositionChoice choice) {
    switch (choice) {
        case PositionChoice::Outstanding:
            return !net.isNull() && !net.isZero();
        case PositionChoice::Complete:
            return !net.isNull() && net.isZero();
        case PositionChoice::All:
            break;
    }
    return true;
}

// The summary: one row per symbol and option type, summing the positions.
QList<ScripwiseRow> summarise(const QList<ScripwiseRow>& rows) {
    struct Total {
        ScripwiseRow row;
        DecimalSum bf, buy, sale, net, value, mtm;
    };
    QMap<QString, Total> totals;
    for (const ScripwiseRow& r : rows) {
        const QString key = r.symbol + QChar(0x1f) + r.optionType;
        auto at = totals.find(key);
        if (at == totals.end()) {
            at = totals.insert(key, Total{});
            at->row.symbol = r.symbol;
            at->row.optionType = r.optionType;
            at->row.strike = kZero;
            at->row.closeRate = kZero;
        }
        at->bf.add(r.bfQty);
        at->buy.add(r.buyQty);
        at->sale.add(r.saleQty);
        at->net.add(r.netQty);
        at->value.add(r.netValue);
        at->mtm.add(r.mtm);
    }
    QList<ScripwiseRow> result;
    result.reserve(totals.size());
    for (const Total& t : std::as_const(totals)) {
        ScripwiseRow r = t.row;
        r.bfQty = t.bf.value();
        r.buyQty = t.buy.value();
        r.saleQty = t.sale.value();
        r.netQty = t.net.value();
        r.netValue = t.value.value();
        r.mtm = t.mtm.value();
        result << r;
    }
    return result;
}

QString figure(const Decimal& value) {
    return value.isNull() ? QString() : QString::fromStdString(value.toShortString());
}

}  // namespace

ScripwiseFilter ScripwiseFilter::fromGlobals() {
    ScripwiseFilter filter;
    filter.curDate = dates::fromText(functions::gCurDate);
    filter.pClosDate = dates::fromText(functions::gPClosDate);
    return filter;
}

QList<ScripwiseRow> readScripwiseNetPosition(db::Database& db, const ScripwiseFilter& filter) {
    QString where = QStringLiteral(" AND T.EXPIRYDATE >= :cur AND T.TRADE_DATE <= :cur");
    db::Binds binds{{QStringLiteral(":cur"), dateBind(filter.curDate)}};
    auto add = [&](bool narrows, const QString& condition, const QString& placeholder,
                   const QVariant& value) {
        if (!narrows) return;
        where += condition;
        binds << std::pair{placeholder, value};
    };
    const QString all = QStringLiteral("ALL");
    add(!filter.symbol.isEmpty(), QStringLiteral(" AND T.SYMBOL = :symbol"), QStringLiteral(":symbol"),
        filter.symbol);
    add(!filter.client.isEmpty(), QStringLiteral(" AND T.CLIENTCODE = :client"), QStringLiteral(":client"),
        filter.client);
    add(filter.expiry.isValid(), QStringLiteral(" AND T.EXPIRYDATE = :expiry"), QStringLiteral(":expiry"),
        dateBind(filter.expiry));
    add(filter.instrumentType != all, QStringLiteral(" AND T.INSTRUMENT_TYPE = :ins"), QStringLiteral(":ins"),
        filter.instrumentType);
    add(filter.optionType != all, QStringLiteral(" AND T.OPTIONTYPE = :opt"), QStringLiteral(":opt"),
        filter.optionType);
    add(filter.strike.has_value(), QStringLiteral(" AND T.STRIKEPRICE = :strike"), QStringLiteral(":strike"),
        filter.strike ? core::decimalVariant(*filter.strike) : QVariant());
    add(filter.group != all, QStringLiteral(" AND P.GROUPCLIENT = :grp"), QStringLiteral(":grp"),
        filter.group);
    add(filter.branch != all, QStringLiteral(" AND P.BRANCHIND = :branch"), QStringLiteral(":branch"),
        filter.branch);
    add(!filter.ctclId.isEmpty(), QStringLiteral(" AND T.TRN_CTCLID = :ctcl"), QStringLiteral(":ctcl"),
        filter.ctclId);
    if (filter.ignoreBf) where += QStringLiteral(" AND T.TRADESTATUS <> '13'");

    // One group per client, symbol, expiry, strike, stored option type (NULL apart from 'FX',
    // though both show as FX) and closing rate.
    std::deque<Sums> groups;          // grows without moving the groups
    std::vector<QString> groupTexts;  // each group's key as text, for the order of the groups
    std::unordered_map<GroupKey, std::size_t, GroupKeyHash> index;
    readTradeRows(
        db, ClientJoin::Inner, where, binds, filter.curDate, filter.pClosDate, [&](const TradeRow& t) {
            const Decimal close = t.todayClose.isNull() ? t.previousClose.valueOr(kZero) : t.todayClose;
            const GroupKey key{t.codeId,
                               t.nameId,
                               t.symbolId,
                               t.optionTypeNull ? -1 : t.optionTypeId,
                               t.expiry.toJulianDay(),
                               t.strike,
                               close};
            const auto [at, added] = index.try_emplace(key, groups.size());
            if (added) {
                groupTexts.push_back(
                    QStringList{t.code, t.name, t.symbol, t.expiry.toString(Qt::ISODate), keyOf(t.strike),
                                t.optionTypeNull ? QStringLiteral("\x02") : t.optionType, keyOf(close)}
                        .join(QChar(0x1f)));
                ScripwiseRow& r = groups.emplace_back().row;
                r.client = t.code + QStringLiteral(" - ") + t.name.left(10);
                r.symbol = t.symbol;
                r.expiry = t.expiry.toString(QStringLiteral("dd-MM-yyyy"));
                r.strike = t.strike;
                r.optionType = t.optionTypeNull ? QStringLiteral("FX") : t.optionType;
                r.closeRate = close;
            }
            groups[at->second].add(t, close);
        });

    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return QString::compare(groupTexts[a], groupTexts[b]) < 0;
    });
    QList<ScripwiseRow> rows;
    rows.reserve(static_cast<qsizetype>(groups.size()));
    for (const std::size_t i : order) {
        ScripwiseRow r = groups[i].finished();
        if (kept(r.netQty, filter.position)) rows << std::move(r);
    }
    if (filter.symbolSummary) rows = summarise(rows);
    // By symbol, client text and expiry text, each compared as text.
    std::stable_sort(rows.begin(), rows.end(), [](const ScripwiseRow& a, const ScripwiseRow& b) {
        if (const int c = QString::compare(a.symbol, b.symbol); c != 0) return c < 0;
        if (const int c = QString::compare(a.client, b.client); c != 0) return c < 0;
        return QString::compare(a.expiry, b.expiry) < 0;
    });
    return rows;
}

QStringList scripwiseColumnCaptions() {
    return {"Client",  "Symbol",   "Expiry Date", "Strikeprice", "Option Type", "Open Pos",
            "Buy Qty", "Sale Qty", "Net Qty",     "Net Value",   "Clos Rate",   "MTM"};
}

QString scripwiseViewerCaption() {
    return QStringLiteral("Scripwise Net Position");
}

core::report::Report scripwiseNetPositionReport(const QList<ScripwiseRow>& rows,
                                                const ScripwiseFilter& filter) {
    using core::report::amountText;
    core::report::Report report;
    report.title = QStringLiteral("Scripwise Net Position as on %1")
                       .arg(filter.curDate.toString(QStringLiteral("dd-MM-yyyy")));
    const QStringList captions = scripwiseColumnCaptions();
    for (int i = 0; i < captions.size(); ++i)
        report.columns << core::report::Column{captions[i], i >= 3 && i != 4};
    DecimalSum bf, buy, sale, net, value, mtm;
    for (const ScripwiseRow& r : rows) {
        report.rows << core::report::Row{{r.client, r.symbol, r.expiry, figure(r.strike), r.optionType,
                                          figure(r.bfQty), figure(r.buyQty), figure(r.saleQty),
                                          figure(r.netQty), amountText(r.netValue), amountText(r.closeRate),
                                          amountText(r.mtm)}};
        bf.add(r.bfQty);
        buy.add(r.buyQty);
        sale.add(r.saleQty);
        net.add(r.netQty);
        value.add(r.netValue);
        mtm.add(r.mtm);
    }
    report.rows << core::report::Row{
        {QStringLiteral("Total"), "", "", "", "", figure(bf.valueOr(kZero)), figure(buy.valueOr(kZero)),
         figure(sale.valueOr(kZero)), figure(net.valueOr(kZero)), amountText(value.valueOr(kZero)), "",
         amountText(mtm.valueOr(kZero))},
        core::report::RowKind::Total};
    return report;
}

Decimal leadingNumber(const QString& text) {
    return functions::LeadingDecimal(text.trimmed());
}

}  // namespace positions
