/*
 * Turns position lines into the rows of the Net Position report, with date and client subtotals
 * where a run ends. Two adapters, one over whole lines and one over a compact table, offer the
 * same calls, and NetPositionSource is built over either. Its constructor makes one pass that
 * values each line, sums the runs and records the row order; line cells are worked out again when
 * asked for. Runs are found by comparing neighbours, so lines of one client, and within it of one
 * date, must arrive together. The netPositionRows functions expand the same source into a full
 * list.
 */
#include "scenarios/ui/netpositionrows.h"

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/dates.h"
#include "scenarios/expiryheader.h"

namespace scenarios {

using core::Decimal;

namespace {

// NaN marks a missing figure, which lets subtotals be kept as plain doubles; number() turns it
// back into an empty cell.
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
    // Column 0 is the grid's side column, so NET_VALUE, field 16, stands in column 17. Being
    // constexpr, it can serve in the case labels of totalValue.
    return field + 1;
}

// The sums of a run: BUY_VALUE, SALE_VALUE, NET_QTY, NET_VALUE.
struct FigureSums {
    Decimal buyValue = 0, saleValue = 0, netQty = 0, netValue = 0;

    // A line's own figures (NULL counting 0).
    void addFigures(const Decimal& buy, const Decimal& sale, const Decimal& qty, const Decimal& value) {
        buyValue += buy;
        saleValue += sale;
        netQty += qty;
        netValue += value;
    }
};

// A client run's: its figures, then MTM and RATE1..RATE18.
struct Sums : FigureSums {
    Decimal mtm = 0;
    std::array<Decimal, kLadderSize> rates{};

    // What a line's valuation adds.
    void addValued(const Decimal& lineMtm, const std::array<Decimal, kLadderSize>& lineRates) {
        // A null MTM or rate counts 0, so a line that cannot be valued does not blank its client's
        // total.
        mtm += lineMtm.valueOr(0);
        for (int k = 0; k < kLadderSize; ++k) rates[k] += lineRates[k].valueOr(0);
    }
};

QString dayText(const QDate& day) {
    return day.isValid() ? dates::toText(day) : QString();
}

// Serves both as the comparison key of a date run and as the label of its subtotal: client AB and
// day text D give "AB : D".
QString dateKey(const QString& client, const QString& day) {
    return client + QStringLiteral(" : ") + day;
}

// Null shows as 0 here, unlike in number(); a value no double can hold still leaves the cell
// blank.
QVariant orZero(const Decimal& d) {
    return number(figure(d.valueOr(0)));
}

// Lines handed over whole.
class WholeLines {
public:
    explicit WholeLines(std::vector<PositionLine>&& lines) : lines_(std::move(lines)) {}

    std::size_t size() const { return lines_.size(); }
    const QString& clientCode(std::size_t i) const { return lines_[i].clientCode; }
    QDate tradeDate(std::size_t i) const { return lines_[i].tradeDate; }

    // Calls `use` with what the valuation reads of line i.
    template <class Use>
    void withFigures(std::size_t i, Use use) const {
        const PositionLine& l = lines_[i];
        use(LineFigures{l.scrip, l.exch, l.strike, l.netQty, l.netValue, l.clos, l.futRate});
    }
    // Adds line i's figures to a run's sums.
    void sumInto(std::size_t i, FigureSums& sums) const {
        const PositionLine& l = lines_[i];
        sums.addFigures(l.buyValue.valueOr(0), l.saleValue.valueOr(0), l.netQty.valueOr(0),
                        l.netValue.valueOr(0));
    }

    // Report fields 0 to 23 but FINAL_VALUE and MTM, which the source makes itself.
    QVariant cell(std::size_t i, int field) const {
        // The case numbers are report fields, without the side column. Fields 20 and 22 would
        // reach the default and be empty, but lineValue answers them before it calls here.
        const PositionLine& l = lines_[i];
        switch (field) {
            case 0:
                return text(l.group);
            case 1:
                return text(l.clientCode);
            case 2:
                return text(l.partyName);
            case 3:
                return text(dayText(l.tradeDate));
            case 4:
                return text(l.scrip);
            case 5:
                return text(l.exch);
            case 6:
                return orZero(l.strike);
            case 7:
                return l.expiry.isValid() ? QVariant(l.expiry) : QVariant();
            case 8:
                return orZero(l.buyQty);
            case 9:
                return orZero(l.buyAvg);
            case 10:
                return orZero(l.buyValue);
            case 11:
                return orZero(l.saleQty);
            case 12:
                return orZero(l.saleAvg);
            case 13:
                return orZero(l.saleValue);
            case 14:
                return orZero(l.netQty);
            case 15:
                return orZero(l.avg);
            case 16:
                return orZero(l.netValue);
            case 17:
                return orZero(l.purBrok);
            case 18:
                return orZero(l.saleBrok);
            case 19:
                return orZero(l.brok);
            case 21:
                return orZero(l.clos);
            case 23:
                return orZero(l.futRate);
            default:
                return {};
        }
    }

private:
    std::vector<PositionLine> lines_;
};

// Lines of a compact table: the figures that follow from a line's sums are made when asked.
class TableLines {
public:
    explicit TableLines(PositionLineTable&& table) : table_(std::move(table)) {}

    std::size_t size() const { return table_.size(); }
    const QString& clientCode(std::size_t i) const { return table_.party(table_.at(i)).clientCode; }
    QDate tradeDate(std::size_t i) const { return table_.tradeDate(table_.at(i)); }

    template <class Use>
    void withFigures(std::size_t i, Use use) const {
        const PositionLineTable::Line& l = table_.at(i);
        const PositionLineTable::Contract& c = table_.contract(l);
        const Decimal netQty = PositionLineTable::netQty(l);
        const Decimal netValue = PositionLineTable::netValue(l);
        use(LineFigures{c.scrip, c.exch, c.strike, netQty, netValue, table_.close(l), table_.futRate(l)});
    }
    void sumInto(std::size_t i, FigureSums& sums) const {
        const PositionLineTable::Line& l = table_.at(i);
        sums.addFigures(l.buyValue, l.saleValue, PositionLineTable::netQty(l),
                        PositionLineTable::netValue(l));
    }

    // Must keep the field numbers of WholeLines::cell, since the same columns are read through
    // either adapter. Averages and net figures come from the table's static helpers.
    QVariant cell(std::size_t i, int field) const {
        const PositionLineTable::Line& l = table_.at(i);
        switch (field) {
            case 0:
                return text(table_.party(l).group);
            case 1:
                return text(table_.party(l).clientCode);
            case 2:
                return text(table_.party(l).partyName);
            case 3:
                return text(dayText(table_.tradeDate(l)));
            case 4:
                return text(table_.contract(l).scrip);
            case 5:
                return text(table_.contract(l).exch);
            case 6:
                return orZero(table_.contract(l).strike);
            case 7: {
                const QDate& expiry = table_.contract(l).expiry;
                return expiry.isValid() ? QVariant(expiry) : QVariant();
            }
            case 8:
                return orZero(l.buyQty);
            case 9:
                return orZero(PositionLineTable::buyAvg(l));
            case 10:
                return orZero(l.buyValue);
            case 11:
                return orZero(l.saleQty);
            case 12:
                return orZero(PositionLineTable::saleAvg(l));
            case 13:
                return orZero(l.saleValue);
            case 14:
                return orZero(PositionLineTable::netQty(l));
            case 15:
                return orZero(PositionLineTable::avg(l));
            case 16:
                return orZero(PositionLineTable::netValue(l));
            case 17:  // PUR_BROK, SALE_BROK, BROK
            case 18:
            case 19:
                // No brokerage is read from the table's lines, so the three columns show 0, as
                // they do for a null in WholeLines.
                return orZero(Decimal(0));
            case 21:
                return orZero(table_.close(l));
            case 23:
                return orZero(table_.futRate(l));
            default:
                return {};
        }
    }

private:
    PositionLineTable table_;
};

// Holds the lines and an index of rows, not the cells. rows_ gives the display order; each entry
// points into lines_, clientTotals_ or dateTotals_ by its kind. The vectors are filled in the
// constructor, and the const methods derive cells from them.
template <class Lines>
class NetPositionSource final : public ui::GridRowSource {
public:
    NetPositionSource(const ValuationSettings& settings, Lines&& lines, bool dateWise);

    int rowCount() const override { return int(rows_.size()); }
    QVariant value(int row, int column) const override;
    ui::GridCellStyle style(int row, int column) const override;

    // The columns a row holds: a date run's subtotal row ends at NET_VALUE.
    int width(int row) const {
        return rows_[std::size_t(row)].kind == Row::kDateTotal ? col(16) + 1 : col(kReportColumns - 1) + 1;
    }

private:
    // A subtotal row: of a client's run (from its last line, the client) or of a date run (from
    // its last line, the client and the trade date).
    struct Total {
        int line;
        double buyValue, saleValue, netQty, netValue;
    };
    struct ClientTotal : Total {
        double mtm;
        std::array<double, kLadderSize> rates;
    };
    // A row: a line, or a subtotal; `at` the number of either.
    struct Row {
        enum Kind : int { kLine, kClientTotal, kDateTotal };
        Kind kind;
        int at;
    };

    // Converts once, when a run ends: the adding itself is done in Decimal, so no conversion error
    // builds up from line to line.
    static Total totalOf(int line, const FigureSums& sums) {
        return {line, figure(sums.buyValue), figure(sums.saleValue), figure(sums.netQty),
                figure(sums.netValue)};
    }
    QVariant lineValue(int line, int column) const;
    QVariant totalValue(const Total& total, const ClientTotal* client, int column) const;

    Lines lines_;
    LineValuer valuer_;
    std::vector<ClientTotal> clientTotals_;
    std::vector<Total> dateTotals_;
    std::vector<Row> rows_;
};

template <class Lines>
NetPositionSource<Lines>::NetPositionSource(const ValuationSettings& settings, Lines&& lines, bool dateWise)
    : lines_(std::move(lines)), valuer_(settings) {
    // Asks lines_, because the parameter has already been moved from.
    const std::size_t count = lines_.size();
    // No lines give no rows at all, not even a total.
    if (count == 0) return;
    // At most one client and one date subtotal after each line; room never touched costs nothing.
    rows_.reserve(count * (dateWise ? 3 : 2));
    Decimal mtm;
    std::array<Decimal, kLadderSize> rates{};
    Sums client;
    FigureSums day;  // a date run's subtotal shows no MTM or rates
    // The texts of the few trade dates, made once each.
    std::unordered_map<qint64, QString> dayTexts;
    // try_emplace puts in an empty text for a new day, and added tells that it still has to be
    // made. The returned references stay good while the map grows, as unordered_map does not move
    // its elements. Invalid dates share one entry with an empty text.
    const auto textOfDay = [&](const QDate& date) -> const QString& {
        const auto [at, added] = dayTexts.try_emplace(date.toJulianDay());
        if (added) at->second = dayText(date);
        return at->second;
    };
    for (std::size_t i = 0; i < count; ++i) {
        // The line's MTM and rates count in its client's sums; a cell makes its own again.
        lines_.withFigures(i, [&](const LineFigures& figures) { valuer_.value(figures, mtm, rates); });
        lines_.sumInto(i, client);
        client.addValued(mtm, rates);
        if (dateWise) lines_.sumInto(i, day);
        rows_.push_back(Row{Row::kLine, int(i)});

        // The breaks: the date key (client and trade date) first, then the client.
        const QString& clientCode = lines_.clientCode(i);
        const bool last = i + 1 == count;
        if (dateWise) {
            // Left false on the last line, which closes the final date run as well.
            bool sameKey = false;
            if (!last) {
                const QString& nextClient = lines_.clientCode(i + 1);
                // For the same client comparing the dates is enough and builds no text. For
                // different clients the full keys are compared, the same texts the subtotals show.
                sameKey = nextClient == clientCode
                              ? lines_.tradeDate(i + 1) == lines_.tradeDate(i)
                              : dateKey(nextClient, textOfDay(lines_.tradeDate(i + 1))) ==
                                    dateKey(clientCode, textOfDay(lines_.tradeDate(i)));
            }
            if (!sameKey) {
                rows_.push_back(Row{Row::kDateTotal, int(dateTotals_.size())});
                dateTotals_.push_back(totalOf(int(i), day));
                // Reset, or the next date run would include this one.
                day = FigureSums();
            }
        }
        // Comes after the date break, so a client's total stands below its last date subtotal.
        if (last || lines_.clientCode(i + 1) != clientCode) {
            ClientTotal t{totalOf(int(i), client), figure(client.mtm), {}};
            for (int k = 0; k < kLadderSize; ++k) t.rates[k] = figure(client.rates[k]);
            rows_.push_back(Row{Row::kClientTotal, int(clientTotals_.size())});
            clientTotals_.push_back(t);
            client = Sums();
        }
    }
}

template <class Lines>
QVariant NetPositionSource<Lines>::value(int row, int column) const {
    if (row < 0 || row >= int(rows_.size()) || column < 0) return {};
    const Row& r = rows_[std::size_t(row)];
    switch (r.kind) {
        case Row::kLine:
            return lineValue(r.at, column);
        case Row::kClientTotal: {
            const ClientTotal& t = clientTotals_[std::size_t(r.at)];
            return totalValue(t, &t, column);
        }
        case Row::kDateTotal:
            break;
    }
    return totalValue(dateTotals_[std::size_t(r.at)], nullptr, column);
}

template <class Lines>
QVariant NetPositionSource<Lines>::lineValue(int line, int column) const {
    if (column == col(20)) return QVariant(0.0);  // FINAL_VALUE
    // Valued again for this one cell, since the constructor keeps the line's MTM just as part of
    // the client's sum.
    if (column == col(22)) {
        double mtm = 0;
        lines_.withFigures(std::size_t(line), [&](const LineFigures& f) { mtm = figure(valuer_.mtm(f)); });
        return number(mtm);
    }
    // Columns 21 and 23 are already answered above. Column 0 fails this test and ends below with k
    // = -25, so it is empty.
    if (column >= col(0) && column <= col(23)) return lines_.cell(std::size_t(line), column - col(0));
    // Maps the ladder columns to prices counted from 0: column 25 gives k = 0, column 42 gives k =
    // 17.
    const int k = column - col(24);
    if (k < 0 || k >= kLadderSize) return {};
    double rate = 0;
    lines_.withFigures(std::size_t(line), [&](const LineFigures& f) { rate = figure(valuer_.rate(f, k)); });
    return number(rate);
}

// Serves both kinds of subtotal; client is null for a date run, which blanks MTM and rates.
// Columns without a sum, such as the averages and the closing price, stay empty.
template <class Lines>
QVariant NetPositionSource<Lines>::totalValue(const Total& total, const ClientTotal* client,
                                              int column) const {
    switch (column) {
        case col(1):
            return QStringLiteral("Net:-");
        case col(2): {
            // The label stands in the party name column: the bare client code for a client total,
            // client and day for a date total.
            const std::size_t line = std::size_t(total.line);
            return text(client ? lines_.clientCode(line)
                               : dateKey(lines_.clientCode(line), dayText(lines_.tradeDate(line))));
        }
        case col(10):
            return number(total.buyValue);
        case col(13):
            return number(total.saleValue);
        case col(14):
            return number(total.netQty);
        case col(16):
            return number(total.netValue);
        case col(22):
            return client ? number(client->mtm) : QVariant();
        default:
            break;
    }
    const int k = column - col(24);
    return client && k >= 0 && k < kLadderSize ? number(client->rates[std::size_t(k)]) : QVariant();
}

template <class Lines>
ui::GridCellStyle NetPositionSource<Lines>::style(int row, int column) const {
    ui::GridCellStyle made;
    if (row < 0 || row >= int(rows_.size())) return made;
    // Column 0 is left out, being the side column; the bold runs to the last report column, also
    // past the figures of a date subtotal.
    made.bold =
        rows_[std::size_t(row)].kind != Row::kLine && column >= 1 && column <= col(kReportColumns - 1);
    return made;
}

// Asks the source for each cell within a row's width and stores the answers, so these rows show
// the figures the grid would get from the source directly.
template <class Lines>
QList<ui::GridRow> rowsOf(const NetPositionSource<Lines>& source) {
    QList<ui::GridRow> rows;
    rows.reserve(source.rowCount());
    for (int r = 0; r < source.rowCount(); ++r) {
        ui::GridRow row;
        const int width = source.width(r);
        row.values.resize(width);
        for (int c = 0; c < width; ++c) row.values[c] = source.value(r, c);
        // Column 1 is bold on subtotal rows alone, so this tells them from lines. A date subtotal
        // gets more styles than values: its values stop at column 17, its styles go on to the last
        // report column.
        if (source.style(r, 1).bold) {
            row.styles.resize(col(kReportColumns - 1) + 1);
            for (int c = 0; c < row.styles.size(); ++c) row.styles[c] = source.style(r, c);
        }
        rows.append(std::move(row));
    }
    return rows;
}

}  // namespace

// The lines are taken by value and moved on into the source, which then owns them; a caller that
// moves its vector in pays for no copy.
std::shared_ptr<const ui::GridRowSource> netPositionSource(const ValuationSettings& settings,
                                                           std::vector<PositionLine> lines, bool dateWise) {
    return std::make_shared<const NetPositionSource<WholeLines>>(settings, WholeLines(std::move(lines)),
                                                                 dateWise);
}

std::shared_ptr<const ui::GridRowSource> netPositionSource(const ValuationSettings& settings,
                                                           PositionLineTable lines, bool dateWise) {
    return std::make_shared<const NetPositionSource<TableLines>>(settings, TableLines(std::move(lines)),
                                                                 dateWise);
}

// The caller keeps its vector, so the source works on a copy; the source is a temporary that lives
// until rowsOf has returned.
QList<ui::GridRow> netPositionRows(const ValuationSettings& settings, const std::vector<PositionLine>& lines,
                                   bool dateWise) {
    return rowsOf(
        NetPositionSource<WholeLines>(settings, WholeLines(std::vector<PositionLine>(lines)), dateWise));
}

QList<ui::GridRow> netPositionRows(const ValuationSettings& settings, PositionLineTable lines,
                                   bool dateWise) {
    return rowsOf(NetPositionSource<TableLines>(settings, TableLines(std::move(lines)), dateWise));
}

}  // namespace scenarios
