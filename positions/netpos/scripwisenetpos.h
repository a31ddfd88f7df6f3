#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "core/report/report.h"

// The scrip-wise net position: the futures and options positions held up to the business date
// per contract and client (or per symbol and option type), with brought-forward, bought, sold
// and net quantities, the net value, the closing rate and the futures mark-to-market.
namespace positions {

// Which positions are listed, by their net quantity.
enum class PositionChoice { Outstanding, Complete, All };

// What the scrip-wise net position is narrowed by. Texts are compared exactly ("ALL" of the
// instrument and option type, group and branch lists adds no condition; an empty text none).
struct ScripwiseFilter {
    QString symbol;
    QString client;
    QDate expiry;  // invalid: any
    QString instrumentType = QStringLiteral("ALL");
    QString optionType = QStringLiteral("ALL");
    std::optional<core::Decimal> strike;  // none: any
    QString group = QStringLiteral("ALL");
    QString branch = QStringLiteral("ALL");
    QString ctclId;
    PositionChoice position = PositionChoice::All;
    bool ignoreBf = false;       // leave out opening positions (status '13')
    bool symbolSummary = false;  // one row per symbol and option type
    QDate curDate;               // the business date
    QDate pClosDate;             // the previous closing date (invalid: none)

    // The program's business date and previous closing date, nothing narrowed.
    static ScripwiseFilter fromGlobals();
};

struct ScripwiseRow {
    QString client;  // code, " - " and the first 10 characters of the name; empty in the summary
    QString symbol;
    QString expiry;  // dd-MM-yyyy; empty in the summary
    core::Decimal strike;
    QString optionType;  // "FX" for none
    core::Decimal bfQty;
    core::Decimal buyQty;
    core::Decimal saleQty;  // positive
    core::Decimal netQty;
    core::Decimal netValue;   // the sum of quantity x price: positive for net buying
    core::Decimal closeRate;  // the business date's close, else the previous, else 0; 0 in the summary
    core::Decimal mtm;        // futures: net quantity x close - net value; options 0
};

// The positions ordered by symbol, client text and expiry text (as texts: 05-02-2024 comes
// before 28-01-2024). Trades of clients missing from the client master are left out. Throws
// db::DbError when the query fails.
QList<ScripwiseRow> readScripwiseNetPosition(db::Database& db, const ScripwiseFilter& filter);
// The same positions one at a time, in that order, without the symbol summary (the filter's
// symbolSummary is not looked at): for a caller keeping them in a form of its own.
void readScripwisePositions(db::Database& db, const ScripwiseFilter& filter,
                            const std::function<void(const ScripwiseRow&)>& each);

// The twelve columns of the grid and the report.
QStringList scripwiseColumnCaptions();
// The report of the positions: a row each and a total of the quantities, the net value and the
// MTM.
core::report::Report scripwiseNetPositionReport(const QList<ScripwiseRow>& rows,
                                                const ScripwiseFilter& filter);
QString scripwiseViewerCaption();

// The number a strike box stands for: its leading number (sign, digits and point up to the
// first other character, blanks before it skipped), 0 when it has none.
core::Decimal leadingNumber(const QString& text);

}  // namespace positions
