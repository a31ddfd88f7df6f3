#pragma once

#include <QString>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "imports/market/exposuremarginfile.h"

// The SQL of the exposure-margin import: the percentages per underlying in SYSADM.FOMTMPER and
// the option series charged at the out-of-the-money percentage in SYSADM.OTM_POSITION. Every
// function but ensureTables() runs inside the caller's transaction and throws db::DbError.
namespace market::exposure {

class ExposureMarginStore {
public:
    explicit ExposureMarginStore(db::Database& db) : db_(db) {}

    // Adds the column OTM to SYSADM.FOMTMPER and creates SYSADM.OTM_POSITION when they are
    // missing (the table SYSADM.FOMTMPER too, on a database that lacks it), in one transaction.
    void ensureTables();

    // Empty when every value of the record fits the column the layout writes it to; otherwise
    // which one does not (a text longer than its column, a number with too many whole digits).
    static QString misfit(Format format, const Record& record);

    // --- SYSADM.FOMTMPER
    void deleteAllPercentages();
    bool hasInstrument(const QString& symbol);
    // A row with the instrument and its exposure-margin percentage, the other columns empty.
    // Returns the rows added.
    int insertPercentage(const QString& symbol, const core::Decimal& percent);
    // MTMVALPER, or OTM, of every row of the instrument.
    void setPercentage(const QString& symbol, const core::Decimal& percent);
    void setOutOfTheMoney(const QString& symbol, const core::Decimal& percent);

    // --- SYSADM.OTM_POSITION
    void deleteAllSeries();
    void insertSeries(const Record& record);

private:
    db::Database& db_;
};

}  // namespace market::exposure
