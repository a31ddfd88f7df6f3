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

// The styles of a subtotal row: bold but for the side column; one list all rows share.
const QList<ui::GridCellStyle>& boldRow() {
    static const QList<ui::GridCellStyle> styles = [] {
        ui::GridCellStyle bold;
        bold.bold = true;
        QList<ui::GridCellStyle> made(col(kReportColumns - 1) + 1, bold);
        made[0] = ui::GridCellStyle();
        return made;
    }();
    return styles;
}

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
    return ui::GridRow{values, boldRow()};
}

QString dateKey(const QString& client, const QString& day) {
    return client + QStringLiteral(" : ") + day;
}

// The text of a trade date (empty when none); the lines of a run share a date, so the last one
// is kept.
class DayText {
public:
    const QString& operator()(const QDate& day) {
        if (!made_ || day != day_) {
            made_ = true;
            day_ = day;
            text_ = day.isValid() ? dates::toText(day) : QString();
        }
        return text_;
    }

private:
    bool made_ = false;
    QDate day_;
    QString text_;
};

}  // namespace

QList<ui::GridRow> netPositionRows(const ValuationSettings& settings, const std::vector<PositionLine>& lines,
                                   bool dateWise) {
    QList<ui::GridRow> rows;
    if (lines.empty()) return rows;
    rows.reserve(qsizetype(lines.size() + lines.size() / 4 + 2));
    const LineValuer valuer(settings);
    DayText dayText;
    ValuedLine v;
    Sums client;
    Sums day;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        valuer.value(lines[i], v);
        const PositionLine& l = v.line;
        const QString& lineDay = dayText(l.tradeDate);
        QVariantList values;
        values.reserve(col(41) + 1);
        values << QVariant() << l.group << l.clientCode << l.partyName << lineDay << l.scrip << l.exch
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

        // The breaks: the date key (client and trade date) first, then the client.
        const PositionLine* next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
        if (dateWise) {
            const bool sameKey = next && (next->clientCode == l.clientCode
                                              ? next->tradeDate == l.tradeDate
                                              : dateKey(next->clientCode, DayText()(next->tradeDate)) ==
                                                    dateKey(l.clientCode, lineDay));
            if (!sameKey) {
                rows.append(subtotalRow(dateKey(l.clientCode, lineDay), day, false));
                day = Sums();
            }
        }
        if (!next || next->clientCode != l.clientCode) {
            rows.append(subtotalRow(l.clientCode, client, true));
            client = Sums();
        }
    }
    return rows;
}

}  // namespace scenarios
