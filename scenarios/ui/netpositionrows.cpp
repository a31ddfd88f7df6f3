#include "scenarios/ui/netpositionrows.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/dates.h"
#include "scenarios/expiryheader.h"

namespace scenarios {

using core::Decimal;

namespace {

constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// A figure as the grid holds it: NULL (or a figure no double holds) NaN.
double figure(const Decimal& value) {
    if (value.isNull()) return kNull;
    const double d = value.toDouble();
    return std::isfinite(d) ? d : kNull;
}

QVariant number(double value) {
    return std::isnan(value) ? QVariant() : QVariant(value);
}

QVariant text(const QString& value) {
    return value.isEmpty() ? QVariant() : QVariant(value);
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

QString dayText(const QDate& day) {
    return day.isValid() ? dates::toText(day) : QString();
}

QString dateKey(const QString& client, const QString& day) {
    return client + QStringLiteral(" : ") + day;
}

class NetPositionSource final : public ui::GridRowSource {
public:
    NetPositionSource(const ValuationSettings& settings, std::vector<PositionLine>&& lines, bool dateWise);

    int rowCount() const override { return int(rows_.size()); }
    QVariant value(int row, int column) const override;
    ui::GridCellStyle style(int row, int column) const override;

    // The columns a row holds: a date run's subtotal row ends at NET_VALUE.
    int width(int row) const {
        const Row& r = rows_[std::size_t(row)];
        return r.line < 0 && !totals_[std::size_t(r.total)].client ? col(16) + 1
                                                                   : col(kReportColumns - 1) + 1;
    }

private:
    // What a line's valuation adds to its fields: MTM and RATE1..RATE18.
    struct Valued {
        double mtm;
        std::array<double, kLadderSize> rates;
    };
    // A subtotal row.
    struct Total {
        QString key;
        bool client;
        double buyValue, saleValue, netQty, netValue, mtm;
        std::array<double, kLadderSize> rates;
    };
    // A row: the number of its line, or (line -1) of its subtotal.
    struct Row {
        int line;
        int total;
    };

    void addTotal(const QString& key, const Sums& sums, bool client) {
        Total t{key,
                client,
                figure(sums.buyValue),
                figure(sums.saleValue),
                figure(sums.netQty),
                figure(sums.netValue),
                figure(sums.mtm),
                {}};
        for (int k = 0; k < kLadderSize; ++k) t.rates[k] = figure(sums.rates[k]);
        rows_.push_back(Row{-1, int(totals_.size())});
        totals_.push_back(std::move(t));
    }
    QVariant lineValue(int line, int column) const;
    QVariant totalValue(const Total& total, int column) const;

    std::vector<PositionLine> lines_;
    std::vector<Valued> valued_;
    std::vector<Total> totals_;
    std::vector<Row> rows_;
};

NetPositionSource::NetPositionSource(const ValuationSettings& settings, std::vector<PositionLine>&& lines,
                                     bool dateWise)
    : lines_(std::move(lines)) {
    if (lines_.empty()) return;
    // At most one client and one date subtotal after each line; room never touched costs nothing.
    const std::size_t mostTotals = lines_.size() * (dateWise ? 2 : 1);
    rows_.reserve(lines_.size() + mostTotals);
    totals_.reserve(mostTotals);
    valued_.resize(lines_.size());
    const LineValuer valuer(settings);
    ValuedLine v;
    Sums client;
    Sums day;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        valuer.value(lines_[i], v);
        const PositionLine& l = lines_[i];
        Valued& out = valued_[i];
        out.mtm = figure(v.mtm);
        for (int k = 0; k < kLadderSize; ++k) out.rates[k] = figure(v.rates[k]);
        rows_.push_back(Row{int(i), -1});
        client.add(v);
        if (dateWise) day.add(v);

        // The breaks: the date key (client and trade date) first, then the client.
        const PositionLine* next = i + 1 < lines_.size() ? &lines_[i + 1] : nullptr;
        if (dateWise) {
            bool sameKey = false;
            if (next) {
                sameKey = next->clientCode == l.clientCode
                              ? next->tradeDate == l.tradeDate
                              : dateKey(next->clientCode, dayText(next->tradeDate)) ==
                                    dateKey(l.clientCode, dayText(l.tradeDate));
            }
            if (!sameKey) {
                addTotal(dateKey(l.clientCode, dayText(l.tradeDate)), day, false);
                day = Sums();
            }
        }
        if (!next || next->clientCode != l.clientCode) {
            addTotal(l.clientCode, client, true);
            client = Sums();
        }
    }
}

QVariant NetPositionSource::value(int row, int column) const {
    if (row < 0 || row >= int(rows_.size()) || column < 0) return {};
    const Row& r = rows_[std::size_t(row)];
    return r.line >= 0 ? lineValue(r.line, column) : totalValue(totals_[std::size_t(r.total)], column);
}

QVariant NetPositionSource::lineValue(int line, int column) const {
    const PositionLine& l = lines_[std::size_t(line)];
    const Valued& v = valued_[std::size_t(line)];
    const auto orZero = [](const Decimal& d) { return number(figure(d.valueOr(0))); };
    switch (column) {
        case col(0):
            return text(l.group);
        case col(1):
            return text(l.clientCode);
        case col(2):
            return text(l.partyName);
        case col(3):
            return text(dayText(l.tradeDate));
        case col(4):
            return text(l.scrip);
        case col(5):
            return text(l.exch);
        case col(6):
            return orZero(l.strike);
        case col(7):
            return l.expiry.isValid() ? QVariant(l.expiry) : QVariant();
        case col(8):
            return orZero(l.buyQty);
        case col(9):
            return orZero(l.buyAvg);
        case col(10):
            return orZero(l.buyValue);
        case col(11):
            return orZero(l.saleQty);
        case col(12):
            return orZero(l.saleAvg);
        case col(13):
            return orZero(l.saleValue);
        case col(14):
            return orZero(l.netQty);
        case col(15):
            return orZero(l.avg);
        case col(16):
            return orZero(l.netValue);
        case col(17):
            return orZero(l.purBrok);
        case col(18):
            return orZero(l.saleBrok);
        case col(19):
            return orZero(l.brok);
        case col(20):
            return QVariant(0.0);  // FINAL_VALUE
        case col(21):
            return orZero(l.clos);
        case col(22):
            return number(v.mtm);
        case col(23):
            return orZero(l.futRate);
        default:
            break;
    }
    const int k = column - col(24);
    return k >= 0 && k < kLadderSize ? number(v.rates[std::size_t(k)]) : QVariant();
}

QVariant NetPositionSource::totalValue(const Total& total, int column) const {
    switch (column) {
        case col(1):
            return QStringLiteral("Net:-");
        case col(2):
            return text(total.key);
        case col(10):
            return number(total.buyValue);
        case col(13):
            return number(total.saleValue);
        case col(14):
            return number(total.netQty);
        case col(16):
            return number(total.netValue);
        case col(22):
            return total.client ? number(total.mtm) : QVariant();
        default:
            break;
    }
    const int k = column - col(24);
    return total.client && k >= 0 && k < kLadderSize ? number(total.rates[std::size_t(k)]) : QVariant();
}

ui::GridCellStyle NetPositionSource::style(int row, int column) const {
    ui::GridCellStyle made;
    if (row < 0 || row >= int(rows_.size())) return made;
    made.bold = rows_[std::size_t(row)].line < 0 && column >= 1 && column <= col(kReportColumns - 1);
    return made;
}

}  // namespace

std::shared_ptr<const ui::GridRowSource> netPositionSource(const ValuationSettings& settings,
                                                           std::vector<PositionLine> lines, bool dateWise) {
    return std::make_shared<const NetPositionSource>(settings, std::move(lines), dateWise);
}

QList<ui::GridRow> netPositionRows(const ValuationSettings& settings, const std::vector<PositionLine>& lines,
                                   bool dateWise) {
    const NetPositionSource source(settings, std::vector<PositionLine>(lines), dateWise);
    QList<ui::GridRow> rows;
    rows.reserve(source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r) {
        ui::GridRow row;
        const int width = source.width(r);
        row.values.resize(width);
        for (int c = 0; c < width; ++c) row.values[c] = source.value(r, c);
        if (source.style(r, 1).bold) {
            row.styles.resize(col(kReportColumns - 1) + 1);
            for (int c = 0; c < row.styles.size(); ++c) row.styles[c] = source.style(r, c);
        }
        rows.append(std::move(row));
    }
    return rows;
}

}  // namespace scenarios
