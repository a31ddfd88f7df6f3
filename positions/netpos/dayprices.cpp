/*
 * Loads the closing prices of two days into one map keyed by contract name and strike, then
 * answers each trade's lookup from memory. Both reads share one routine, told by a member pointer
 * which day's list to fill, so a single map entry holds the rows of both days. Lookups intern the
 * trade's name in the pool the reads filled, which is what makes its id comparable with those in
 * the keys.
 */
#include "positions/netpos/dayprices.h"

#include "core/db/query.h"
#include "positions/netpos/traderows.h"

namespace positions {

using core::Decimal;

DayCloses::DayCloses(db::Database& db, const QDate& curDate, const QDate& pClosDate) {
    read(db, curDate, &Rows::today);
    read(db, pClosDate, &Rows::previous);
}

void DayCloses::read(db::Database& db, const QDate& day, std::vector<PriceRow> Rows::*rowsOfDay) {
    if (!day.isValid()) return;  // a NULL date matches no price row
    const Decimal zero(0);
    db::Query q(db, QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE"
                                   " FROM sysadm.fodailyprice WHERE WDATE = :day"));
    q.exactNumbers().bind(QStringLiteral(":day"), dateBind(day)).exec();
    while (q.next()) {
        // A NULL strike is keyed as 0. match does not convert its own strike, so its caller must
        // pass 0 for NULL.
        if (q.isNull(0)) continue;  // a NULL name matches no trade
        (rows_[Key{names_.intern(q.text(0)), q.decimal(1).valueOr(zero)}].*rowsOfDay)
            .push_back(PriceRow{q.text(2), q.isNull(2), q.decimal(3)});
    }
}

void DayCloses::match(std::optional<std::string_view> name, const Decimal& strike, bool future,
                      const QString& optionType, bool optionTypeNull, std::vector<Decimal>& today,
                      std::vector<Decimal>& previous) {
    // Cleared first, so a caller can pass the same two vectors for trade after trade.
    today.clear();
    previous.clear();
    if (name) {
        const auto found = rows_.find(Key{lastName_.intern(names_, *name), strike});
        if (found != rows_.end()) {
            auto add = [&](const std::vector<PriceRow>& rows, std::vector<Decimal>& closes) {
                for (const PriceRow& p : rows)
                    if (future || (!optionTypeNull && !p.optionTypeNull && p.optionType == optionType))
                        closes.push_back(p.close);
            };
            add(found->second.today, today);
            add(found->second.previous, previous);
        }
    }
    if (today.empty()) today.push_back(Decimal::null());
    if (previous.empty()) previous.push_back(Decimal::null());
}

}  // namespace positions
