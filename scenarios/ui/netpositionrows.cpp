#include "scenarios/ui/netpositionrows.h"

#include <array>

#include "core/dates.h"
#include "scenarios/expiryheader.h"

namespace scenarios {

using core::Decimal;

namespace {

QVariant number(const Decimal& value) {
    return value.isNull() ? QVariant() : QVariant(value.toDouble());
}

QVariant date(const QDate& value) {
    return value.isValid() ? QVariant(value) : QVariant();
}

// Grid column of report field i.
constexpr int col(int field) {
    return field + 1;
}

// The sums of a run: BUY_VALUE, SALE_VALUE, NET_QTY, NET_VALUE, then (client runs) MTM and
// RATE1..RATE18.
struct Sums {
    Decimal buyValue = 0, saleValue = 0, netQty = 0, netValue = 0, mtm = 0;
    std::array<Decimal, kLadderSize> rates{};

    void add(const ValuedLine& v) {
        buyValue += v.line.buyValue.valueOr(0);
        saleValue += v.line.saleValue.valueOr(0);
        netQty += v.line.netQty.valueOr(0);
        netValue += v.line.netValue.valueOr(0);
        mtm += v.mtm.valueOr(0);
        for (int k = 0; k < kLadderSize; ++k) rates[k] += v.rates[k].valueOr(0);
    }
};

ui::GridRow subtotalRow(const QString& key, const Sums& sums, bool client) {
    QVariantList values(col(client ? 41 : 16) + 1);
    values[col(1)] = QStringLiteral("Net:-");
    values[col(2)] = key;
    values[col(10)] = number(sums.buyValue);
    values[col(13)] = number(sums.saleValue);
    values[col(14)] = number(sums.netQty);
    values[col(16)] = number(sums.netValue);
    if (client) {
        values[col(22)] = number(sums.mtm);
        for (int k = 0; k < kLadderSize; ++k) values[col(24 + k)] = number(sums.rates[k]);
    }
    ui::GridCellStyle bold;
    bold.bold = true;
    QList<ui::GridCellStyle> styles(col(kReportColumns - 1) + 1, bold);
    styles[0] = ui::GridCellStyle();
    return ui::GridRow{values, styles};
}

QString dateKey(const PositionLine& line) {
    return line.clientCode + QStringLiteral(" : ") +
           (line.tradeDate.isValid() ? dates::toText(line.tradeDate) : QString());
}

}  // namespace

QList<ui::GridRow> netPositionRows(const ValuationSettings& settings, const std::vector<PositionLine>& lines,
                                   bool dateWise) {
    QList<ui::GridRow> rows;
    if (lines.empty()) return rows;
    rows.reserve(qsizetype(lines.size() + lines.size() / 4 + 2));
    const LineValuer valuer(settings);
    ValuedLine v;
    Sums client;
    Sums day;
    QString storedClient = lines.front().clientCode;
    QString storedKey = dateWise ? dateKey(lines.front()) : QString();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        valuer.value(lines[i], v);
        const PositionLine& l = v.line;
        QVariantList values;
        values.reserve(col(41) + 1);
        values << QVariant() << l.group << l.clientCode << l.partyName
               << (l.tradeDate.isValid() ? dates::toText(l.tradeDate) : QString()) << l.scrip << l.exch
               << number(l.strike) << date(l.expiry);
        const Decimal* const fields[] = {&l.buyQty,     &l.buyAvg,    &l.buyValue, &l.saleQty,
                                         &l.saleAvg,    &l.saleValue, &l.netQty,   &l.avg,
                                         &l.netValue,   &l.purBrok,   &l.saleBrok, &l.brok,
                                         &v.finalValue, &l.clos,      &v.mtm,      &l.futRate};
        for (const Decimal* d : fields) values << number(*d);
        for (const Decimal& d : v.rates) values << number(d);
        rows.append(ui::GridRow{values, {}});
        client.add(v);
        day.add(v);

        if (i + 1 == lines.size()) {
            if (dateWise) rows.append(subtotalRow(storedKey, day, false));
            rows.append(subtotalRow(storedClient, client, true));
            break;
        }
        const PositionLine& next = lines[i + 1];
        if (dateWise) {
            const QString key = dateKey(next);
            if (key != storedKey) {
                rows.append(subtotalRow(storedKey, day, false));
                day = Sums();
                storedKey = key;
            }
        }
        if (next.clientCode != storedClient) {
            rows.append(subtotalRow(storedClient, client, true));
            client = Sums();
            storedClient = next.clientCode;
        }
    }
    return rows;
}

}  // namespace scenarios
