#include "margin/reports/spanper.h"

#include <QLocale>
#include <QMap>
#include <array>

#include "core/base/fieldreader.h"
#include "core/db/query.h"

namespace margin {

namespace {

constexpr int kScenarios = 16;

// One group of the table: an underlying with one lot size, price and exposure rate, and the
// sixteen scenario values of one lot summed over its risk rows.
struct LotGroup {
    core::Decimal lotSize;
    core::Decimal price;
    core::Decimal exposurePercent;
    std::array<core::DecimalSum, kScenarios> scenarios{};
};

// The columns a group is keyed by: NULL equals NULL there, as in GROUP BY.
bool sameKey(const LotGroup& group, const core::Decimal& lotSize, const core::Decimal& price,
             const core::Decimal& rate) {
    return group.lotSize.sameAs(lotSize) && group.price.sameAs(price) && group.exposurePercent.sameAs(rate);
}

}  // namespace

QList<QDate> perLotExpiries(db::Database& db) {
    db::Query q(db, QStringLiteral("select distinct EXPDATE from system.repcat$_param_file "
                                   "where SYMBOL = :symbol and EXPDATE is not null order by EXPDATE"));
    q.bind(QStringLiteral(":symbol"), QStringLiteral("NIFTY")).exec();
    QList<QDate> expiries;
    while (expiries.size() < 5 && q.next()) expiries << q.date(0);
    return expiries;
}

QString perLotExpiryText(const QDate& expiry) {
    return QLocale::c().toString(expiry, QStringLiteral("dd-MMM-yyyy"));
}

int perLotNearExpiry(const QList<QDate>& expiries, const QDate& businessDate) {
    if (expiries.isEmpty()) return -1;
    if (!businessDate.isValid()) return 0;
    for (int i = 0; i < expiries.size(); ++i)
        if (expiries[i] >= businessDate) return i;
    return int(expiries.size()) - 1;
}

QString perLotNoExpiryText(int expiries) {
    return expiries == 0 ? QStringLiteral(
                               "No Near Month Expiry to choose: the risk parameters hold no NIFTY "
                               "expiry (Imports > Risk Parametes Import).")
                         : QStringLiteral("Choose a Near Month Expiry, then Show.");
}

QString perLotNoRowsText(const QString& expiry) {
    return QStringLiteral(
               "No symbol of SYSADM.FOMTMPER has a futures risk row of %1 and an underlying price.")
        .arg(expiry);
}

QStringList perLotSymbolsWithoutLotSize(db::Database& db) {
    db::Query q(db, QStringLiteral("select distinct INSTRUMENT from sysadm.fomtmper where LOTSIZE is null"
                                   " order by INSTRUMENT"));
    q.exec();
    QStringList symbols;
    while (q.next()) symbols << q.text(0);
    return symbols;
}

QString perLotLotSizeMissingText(const QStringList& symbols) {
    QStringList lines{QStringLiteral("Lotsize is Missing for some Symbol")};
    lines << core::ProblemList::lines(symbols.mid(0, core::ProblemList::kListed), symbols.size());
    return lines.join(QLatin1Char('\n'));
}

PerLotRow perLotFigures(const QString& symbol, const core::Decimal& lotSize, const core::Decimal& price,
                        const core::Decimal& exposurePercent, const core::Decimal& span) {
    // Half to even for the percentages and the exposure: these are the window's own roundings of
    // its figures.
    PerLotRow row;
    row.symbol = symbol;
    row.lotSize = lotSize;
    row.price = price;
    row.span = span;
    row.exposurePercent = exposurePercent;
    const core::Decimal hundred(100);
    const bool lotValued = !lotSize.isNull() && !lotSize.isZero() && !price.isNull() && !price.isZero();
    row.spanPercent =
        lotValued ? (span / (lotSize * price) * hundred).roundHalfEven(2) : core::Decimal::null();
    row.exposure = (exposurePercent * price * lotSize / hundred).roundHalfEven(2);
    row.totalPercent = lotValued ? exposurePercent + row.spanPercent : core::Decimal::null();
    row.totalMargin = span + row.exposure;
    // Per unit of the lot, a quotient shown as an amount: rounded exactly to its column's two
    // decimals, a half away from zero as every amount shown is. A lot size of 0 leaves it empty.
    row.spanPerShare =
        !lotSize.isNull() && !lotSize.isZero() ? (row.totalMargin / lotSize).round(2) : core::Decimal::null();
    return row;
}

QList<PerLotRow> readPerLot(db::Database& db, const QDate& expiry) {
    QString sql = QStringLiteral("select c.INSTRUMENT, c.LOTSIZE, r1.PRICE, c.MTMVALPER");
    for (int i = 1; i <= kScenarios; ++i) sql += QStringLiteral(", r.PARA%1").arg(i, 2, 10, QLatin1Char('0'));
    sql += QStringLiteral(
        " from sysadm.FOMTMPER c"
        " join system.repcat$_param_file r on r.SYMBOL = c.INSTRUMENT"
        " join system.repcat$_param_file r1 on r1.SYMBOL = r.SYMBOL"
        " where r.INDEXTYPE = 'FUT' and r.INSTRUMENT_TYPE is null and r.EXPDATE = :expiry"
        " and r1.INDEXTYPE = 'OPT' and r1.EXPDATE is null and COALESCE(r1.PRICE, 0) <> 0");
    db::Query q(db, sql);
    q.exactNumbers().bind(QStringLiteral(":expiry"), expiry).exec();

    // By symbol (text order, the same on both backends), then in the order the groups appear.
    QMap<QString, QList<LotGroup>> groups;
    while (q.next()) {
        const QString symbol = q.text(0);
        const core::Decimal lotSize = q.decimal(1);
        const core::Decimal price = q.decimal(2);
        const core::Decimal rate = q.decimal(3);
        QList<LotGroup>& ofSymbol = groups[symbol];
        LotGroup* group = nullptr;
        for (LotGroup& g : ofSymbol)
            if (sameKey(g, lotSize, price, rate)) group = &g;
        if (group == nullptr) {
            ofSymbol.append(LotGroup{lotSize, price, rate, {}});
            group = &ofSymbol.last();
        }
        for (int i = 0; i < kScenarios; ++i)
            group->scenarios[static_cast<std::size_t>(i)].addProduct(lotSize, q.decimal(4 + i));
    }

    QList<PerLotRow> rows;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        for (const LotGroup& group : it.value()) {
            // The worst scenario of the lot, with no floor at 0: all gains give a negative SPAN.
            core::Decimal span = core::Decimal::null();
            for (const core::DecimalSum& scenario : group.scenarios) {
                const core::Decimal value = scenario.value();
                if (!value.isNull() && (span.isNull() || value > span)) span = value;
            }
            rows << perLotFigures(it.key(), group.lotSize, group.price, group.exposurePercent, span);
        }
    }
    return rows;
}

}  // namespace margin
