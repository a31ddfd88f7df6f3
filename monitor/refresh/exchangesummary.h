#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "core/globals.h"
#include "monitor/refresh/changedclients.h"

// The exchange margin summary of the main window, shown after the live grid and its totals:
// the firm's SPAN, premium and exposure margin (SYSADM.FOMARG1) and profit and loss
// (sysadm.livemargin) set against the firm's margin limit (Text7, in lakhs) and its deposit with
// the exchange (Text18), the mark-to-market of the totals row, the percentage with the previous
// day's margin shortfall (SYSADM.FOMARGIN), and the firm's figures in the window caption.
//
// The figures are exact decimals: read as the tables hold them, summed, divided and rounded
// here. A percentage of the limit is rounded as the database's ROUND rounds it (half away from
// zero); the window's own figures (two decimals, the caption's lakhs) a half to the even digit.
namespace monitor {
class ChangedClientTable;
class LeftOutClients;
}  // namespace monitor

namespace monitor::exchangesummary {

// The totals row (GridTotal) figures the summary reads, in the units the row shows.
struct GridTotals {
    core::Decimal span;           // "SPAN"
    core::Decimal premiumMargin;  // "PREMIUM MARGIN"
    core::Decimal profitLoss;     // "P/L"
    core::Decimal optPrem;        // "OPT PREM"
};

// What the summary reads from the main window and the settings.
struct Request {
    QString limitText;              // Text7 "Total Margin", lakhs
    QString expoBodText;            // Text14 "Expo BOD", lakhs
    QString depositText;            // Text18 "Deposit", an amount; no number: no deposit
    bool tradingCodeBasis = false;  // Check10: the trading codes' rows instead of the clients'
    GridTotals totals;
    QString figureIn = functions::gFigureIn;
    QString previousCloseDate = functions::gPClosDate;  // "dd-MM-yyyy", may be empty
    QString companyName = functions::gCompanyName;
};

// The firm's figures: sums over the codes of SYSADM.FOMARG1, each code's SPAN counted 0 when
// negative and its premium margin being its premium when that is negative.
struct FirmMargins {
    core::Decimal span = core::Decimal::null();  // NULL when no code has a SPAN figure
    core::Decimal expoMargin;
    core::Decimal premiumMargin;  // as a positive amount
    core::Decimal todayPremium;   // the option premium of the day ("Opt Obli")
    core::Decimal profitLoss;     // the firm's total of sysadm.livemargin
    core::Decimal totalMargin() const { return core::nvl(span, 0) + expoMargin + premiumMargin; }
};

// The figures of the client rows, or of the trading codes' rows ("*#...#*"); none when
// SYSADM.FOMARG1 has no row of that kind (or does not exist yet). The rows are read exactly
// and summed here. Throws db::DbError.
std::optional<FirmMargins> ReadFirmMargins(db::Database& db, bool tradingCodeBasis);
// The firm's figures with each code's SYSADM.FOMARG1 sums as the last read left them, so that the
// summary after a refresh that computed only some clients reads back only the rows of the codes
// whose margin rows it wrote: read() then gives exactly what ReadFirmMargins() reads at that
// moment (sysadm.livemargin's P/L is read whole each time). It keeps every other code's sums as
// they were, which holds while all of this holds:
//   - every refresh that wrote the margin table since the last read told which codes' rows it
//     wrote or took away (expect()) before it committed: the rows of every other code stand;
//   - the same connection (the same database).
// A refresh that computed everyone, or the empty code, makes the next read read every row. Used
// on one connection and thread at a time.
class KeptFirmMargins {
public:
    // A refresh that computes `changed` (null: everyone) writes the margin tables now: the SPAN
    // rows of `rewritten` (null: of every changed client) and takes away those of `leftOut`.
    void expect(const ChangedClients* changed, const ChangedClients* rewritten = nullptr,
                const LeftOutClients* leftOut = nullptr);
    // The firm's figures, as ReadFirmMargins() gives them. Throws db::DbError; nothing is kept
    // then.
    std::optional<FirmMargins> read(db::Database& db, bool tradingCodeBasis);
    // Drops what was kept: the next read reads every row.
    void clear();

    // Reads that read every row, and reads that read the changed clients' rows alone.
    int wholeReads() const { return wholeReads_; }
    int partialReads() const { return partialReads_; }

private:
    // Per code, exactly: the SPAN, the exposure and the day's premium.
    struct CodeSums {
        core::DecimalSum span, expo, premium;
    };
    // Looked up by a code as read, without a copy.
    struct CodeHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view code) const { return std::hash<std::string_view>{}(code); }
    };
    template <typename T>
    using ByCode = std::unordered_map<std::string, T, CodeHash, std::equal_to<>>;
    struct State {
        QString connection;
        ByCode<CodeSums> margins;             // SYSADM.FOMARG1 by code; no NULL code
        ByCode<core::DecimalSum> profitLoss;  // sysadm.livemargin's P/L by client
        core::DecimalSum nullProfitLoss;      // and of its rows without a code
    };
    static void readMargins(db::Database& db, State& state, const ChangedClientTable* only,
                            const std::vector<std::string>* among);
    static std::optional<FirmMargins> firmOf(db::Database& db, const State& state, bool tradingCodeBasis);

    std::optional<State> kept_;
    std::vector<std::string> changed_;  // the clients written since the kept read
    int wholeReads_ = 0;
    int partialReads_ = 0;
};

// The previous closing day's initial margin less margin of SYSADM.FOMARGIN, summed exactly;
// NULL when that day has no row (or no day is given). Throws db::DbError.
core::Decimal ReadPreviousShortfall(db::Database& db, const QDate& previousClose);

// The boxes the summary fills (all of them, an empty text where a figure cannot be worked out).
struct Boxes {
    QString text9;   // "Used %"
    QString text13;  // "Used-new %"
    QString text16;  // "Used SPAN%"
    QString text10;  // "Used Init Mgn%"
    QString text12;  // "Expo%"
    QString text19;  // "Used Init Mgn"
    QString text20;  // "Available(Dep.-Init.)"
    QString text21;  // "Exp.Mgn."
    QString text22;  // "Used Init %"
    QString text23;  // "Used Exp. %"
};

struct Result {
    QString text24;                  // "MTM": always
    std::optional<QString> text7;    // a new text for "Total Margin"
    QString text11;                  // "Init+Prev Mgn%": always (empty without the previous day)
    std::optional<QString> caption;  // the window caption; none: unchanged
    std::optional<Boxes> boxes;      // none: every box keeps its text
    bool hideUsedNew = false;        // hide "Used-new %" and its label for good
    QStringList invalidBoxes;        // "Validate" messages for the limit and Expo BOD boxes that
                                     // hold no number (the deposit is checked by its Save)
};

// Works the summary out from the figures read (pure; no database). A NULL previous shortfall:
// there is none.
Result Compute(const Request& request, const std::optional<FirmMargins>& firm,
               const core::Decimal& previousShortfall);

// Reads the figures (through `kept` when given) and works the summary out. Throws db::DbError.
Result Show(db::Database& db, const Request& request, KeptFirmMargins* kept = nullptr);

// The caption with the firm's figures in lakhs.
QString caption(const FirmMargins& firm);

}  // namespace monitor::exchangesummary
