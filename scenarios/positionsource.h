#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/base/chunkedvector.h"
#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/linkdatabase.h"

namespace core {
class AppSettings;
}
namespace db {
class Database;
}

// Where the Net Position view of the expiry position window gets its position lines: one
// source per segment, each reading its own tables and delivering the same line.
namespace scenarios {

// One position line: a client's net position in one contract (and trade date, when the view
// breaks up by date). A NULL number is a NULL Decimal, a missing date an invalid QDate.
struct PositionLine {
    QString group;       // GRP: the client's group
    QString clientCode;  // TRN_CLIENTCD
    QString partyName;   // PAR_NAME
    QDate tradeDate;     // TRN_DATE: only when the view breaks up by date
    QString scrip;       // SCRIP: the symbol; "EUR..." takes the second ladder
    QString exch;        // EXCH: 'CE' call, 'PE' put, anything else ('FX') the underlying itself
    core::Decimal strike = core::Decimal::null();  // STRK
    QDate expiry;                                  // EXPDT
    core::Decimal buyQty = core::Decimal::null();
    core::Decimal buyAvg = core::Decimal::null();
    core::Decimal buyValue = core::Decimal::null();
    core::Decimal saleQty = core::Decimal::null();
    core::Decimal saleAvg = core::Decimal::null();
    core::Decimal saleValue = core::Decimal::null();
    core::Decimal netQty = core::Decimal::null();    // bought minus sold (positive: long)
    core::Decimal avg = core::Decimal::null();       // average price of the net quantity
    core::Decimal netValue = core::Decimal::null();  // sold value minus bought value
    core::Decimal purBrok = core::Decimal::null();
    core::Decimal saleBrok = core::Decimal::null();
    core::Decimal brok = core::Decimal::null();
    core::Decimal clos = core::Decimal::null();     // close of the contract on the price date
    core::Decimal futRate = core::Decimal::null();  // close of the symbol's future: the percent ladder's base
};

// What the window asks for. Texts are the boxes as typed (empty: no filter); dates have been
// checked (invalid: the box is empty).
struct PositionFilter {
    QString segment;        // Combo1
    QString client;         // Text1
    QString symbol;         // Text4
    QString branch;         // Text5
    QString group;          // Text6
    QString accountGroup;   // Text8
    QDate expiryFrom;       // Text27
    QDate expiryTo;         // Text28
    QDate priceDate;        // Text10: the closing prices; none when empty
    QDate futureExpiry;     // Text14: the future whose close is the base of the percent ladder
    bool dateWise = false;  // Check1 "Date Wise Brakup"
    bool openOnly = false;  // Check9 "Open Position"
};

// The position lines of one read, kept compact: the texts and dates of each client, trade date,
// contract and price once, and per line their numbers and its four sums. A line's other figures
// follow from its sums as the report computes them; line(i) makes the whole PositionLine.
class PositionLineTable {
public:
    // A client as the trades' join gives it.
    struct Party {
        QString group, clientCode, partyName;
    };
    // What a line reports of its contract.
    struct Contract {
        QString scrip, exch;
        core::Decimal strike;
        QDate expiry;
    };
    // A line: the numbers of its party, trade date, contract and prices (close and the future's
    // close), and its sums (none of them NULL).
    struct Line {
        int party, day, contract, close, future;
        core::Decimal buyQty, buyValue, saleQty, saleValue;
    };

    // Lines in the report's order.
    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const Line& at(std::size_t i) const { return lines_[std::size_t(order_[i])]; }

    const Party& party(const Line& l) const { return parties_[std::size_t(l.party)]; }
    // The trade date: invalid unless the read broke up by date.
    const QDate& tradeDate(const Line& l) const { return days_[std::size_t(l.day)]; }
    const Contract& contract(const Line& l) const { return contracts_[std::size_t(l.contract)]; }
    // CLOS and FUT_RATE: NULL where no price was found.
    const core::Decimal& close(const Line& l) const { return prices_[std::size_t(l.close)]; }
    const core::Decimal& futRate(const Line& l) const { return prices_[std::size_t(l.future)]; }

    // The figures that follow from the sums: the averages of purchases, of sales and of the net
    // quantity, ROUND(..., 2) half away from zero as the database rounds (0 for a quantity 0);
    // the net quantity (bought minus sold) and the net value (sold minus bought).
    static core::Decimal buyAvg(const Line& l);
    static core::Decimal saleAvg(const Line& l);
    static core::Decimal netQty(const Line& l) { return l.buyQty - l.saleQty; }
    static core::Decimal avg(const Line& l);
    static core::Decimal netValue(const Line& l) { return l.saleValue - l.buyValue; }

    // Line i whole (brokerages 0).
    PositionLine line(std::size_t i) const;
    std::vector<PositionLine> toLines() const;

private:
    friend class PositionLineTableBuilder;

    std::vector<Party> parties_;
    std::vector<QDate> days_;
    std::vector<Contract> contracts_;
    std::vector<core::Decimal> prices_;
    core::ChunkedVector<Line> lines_;
    std::vector<int> order_;  // the report's order, as numbers of lines_
};

// A segment's position lines. lineTable() returns them in the report's order (the breaks of the
// grid follow it), compact; lines() the same lines whole. A failing statement throws
// db::DbError.
class PositionSource {
public:
    virtual ~PositionSource() = default;
    virtual PositionLineTable lineTable(const PositionFilter& filter) = 0;
    std::vector<PositionLine> lines(const PositionFilter& filter) { return lineTable(filter).toLines(); }
};

// The currency database cannot be reached: its link profile is missing or does not open
// (core::LinkUnavailable, naming the profile and the reason, never the password).
using core::LinkUnavailable;

// The lines for a window: `lines` gets them, or, when the currency database cannot be
// reached, stays empty and the outcome holds one "Error" message (critical) naming the
// profile. A failing statement throws db::DbError.
core::Outcome readPositionLines(PositionSource& source, const PositionFilter& filter,
                                std::optional<PositionLineTable>& lines);

// The link profile of the currency database ("CUR"): the settings' links/currencyProfile,
// "DORNAVEL" by default.
QString currencyLinkProfile(const core::AppSettings& settings);

// The segments Net Position reads (Combo1's text, exactly, case and all): "FO" and "CUR".
bool isNetPositionSegment(const QString& segment);

// The source of a segment (Combo1's text, exactly), reading on `db` ("CUR": the currency
// database of its link profile, opened by lines(), which throws LinkUnavailable when it cannot
// be; its profile is read from `settingsFile`, empty: the program's settings file); nullptr
// for a segment without one.
std::unique_ptr<PositionSource> positionSourceFor(db::Database& db, const QString& segment,
                                                  const QString& settingsFile = {});

}  // namespace scenarios
