/*
 * Turns typed grid rows into contract keys with rates and applies them to the day's price rows.
 * Saving and deleting parse a row through the same helper, so both look for the same key, but a
 * figure that does not read refuses a save and makes a delete do nothing. A save has two passes:
 * the rows are read and checked, then one transaction updates each contract or adds a row where
 * there was none to update. The SQL is in the store, made for each call on the same database as
 * the transaction.
 */
#include "imports/market/missingrates.h"

#include <optional>
#include <tuple>

#include "core/base/fieldreader.h"
#include "core/dates.h"
#include "core/db/cellcolumns.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"

namespace market {

namespace {

// A rate or strike: a price of 12 whole digits and 4 decimals at most, never negative; empty is 0.
constexpr core::NumberBound kRateBound{16, 4, false, true, true};

// The grid's cells and the columns of sysadm.fodailyprice a save writes them into.
const db::CellColumns& rateColumns() {
    // The positions 0 to 3 are the order in which save() lists the cells for check(); a change to
    // one needs the same change to the other.
    static const db::CellColumns columns(schema::fodailypriceTable(),
                                         {{0, QStringLiteral("Security Name"), QStringLiteral("CONTNAME")},
                                          {1, QStringLiteral("Option Type"), QStringLiteral("OPTIONTYPE")},
                                          {2, QStringLiteral("Strikeprice"), QStringLiteral("STRIKEPRICE")},
                                          {3, QStringLiteral("Rate"), QStringLiteral("CLOSPRICE")}});
    return columns;
}

// The row's key and rate, or the problem naming the row.
std::optional<ContractRate> readRow(int number, const RateCells& cells, QString* problem) {
    ContractRate rate;
    rate.contractName = cells.contractName;
    rate.optionType = cells.optionType;
    // Each tuple points at a text and at the member its number goes into, so readDecimal() fills
    // the rate directly. The strike comes first: when both figures are bad, the strike is the one
    // reported.
    for (const auto& [text, name, value] : {std::tuple{&cells.strike, "Strikeprice", &rate.strike},
                                            std::tuple{&cells.rate, "Rate", &rate.rate}}) {
        const QByteArray bytes = text->toUtf8();
        if (const std::optional<core::FieldError> error =
                core::readDecimal(bytes, QLatin1String(name), kRateBound, value)) {
            *problem = QStringLiteral("Row %1: %2").arg(number).arg(error->message());
            return std::nullopt;
        }
    }
    return rate;
}

// The expiry the contract name ends with (DDMONYYYY).
std::optional<QDate> expiryOf(const QString& contractName) {
    // DDMONYYYY takes 2 + 3 + 4 = 9 characters, so a shorter name cannot hold an expiry.
    if (contractName.size() < 9) return std::nullopt;
    return dates::parseFileDate(contractName.right(9));
}

core::Outcome refusal(const QString& problem) {
    core::Outcome outcome;
    outcome.addMessage(problem, QStringLiteral("Validate"), msg::Icon::Warning);
    return outcome;
}

}  // namespace

std::vector<ContractRate> MissingRates::show(Listing listing, const QDate& day) {
    MissingRateStore store(db_);
    return listing == Listing::Missing ? store.missingRates(day) : store.doubleRates(day);
}

core::Outcome MissingRates::save(const QDate& day, const QList<RateCells>& rows) {
    // Every row is read before anything is written.
    struct Taken {
        int number = 0;  // the grid row, from 1
        ContractRate rate;
        // Left empty without a refusal at first, since the expiry is needed only when the contract
        // has no row on the day and one must be inserted.
        std::optional<QDate> expiry;
    };
    std::vector<Taken> taken;
    for (int i = 0; i < rows.size(); ++i) {
        // Unnamed rows are passed over but still counted, so a message names the row as it stands
        // in the grid: a bad row after one blank row is row 2.
        if (rows[i].contractName.isEmpty()) continue;
        QString problem;
        const std::optional<ContractRate> rate = readRow(i + 1, rows[i], &problem);
        if (!rate) return refusal(problem);
        const RateCells& cells = rows[i];
        if (const auto refused =
                rateColumns().check({cells.contractName, cells.optionType, cells.strike, cells.rate}, i + 1))
            return refusal(refused->message);
        taken.push_back({i + 1, *rate, expiryOf(rate->contractName)});
    }
    MissingRateStore store(db_);
    db::Transaction tx(db_);
    for (const Taken& row : taken) {
        // A count above 0 means every row of the key now has the rate, including both of a
        // contract priced twice. Only a count of 0 leads on to the insert.
        if (store.updateRate(day, row.rate) > 0) continue;
        // Rolled back: nothing of the save stays.
        if (!row.expiry)
            return refusal(
                QStringLiteral("Row %1: the contract name %2 does not end with its expiry (DDMONYYYY).")
                    .arg(row.number)
                    .arg(row.rate.contractName));
        store.insertRate(day, row.rate, *row.expiry);
    }
    tx.commit();
    core::Outcome outcome;
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("Rate Updated Successfully"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

core::Outcome MissingRates::remove(const QDate& day, const RateCells& row) {
    core::Outcome outcome;
    if (row.contractName.isEmpty()) return outcome;
    QString problem;
    // The row number 0 is never shown, because the problem text is dropped.
    const std::optional<ContractRate> rate = readRow(0, row, &problem);
    if (!rate) return outcome;
    db::Transaction tx(db_);
    // The rate is part of the match: of two rows priced 100 and 105, removing the second leaves
    // the first. A rate retyped but not saved finds no row with that price, and changed stays
    // false.
    outcome.changed = MissingRateStore(db_).deleteRate(day, *rate) > 0;
    tx.commit();
    return outcome;
}

}  // namespace market
