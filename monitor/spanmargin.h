#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

#include "core/db/database.h"
#include "core/db/tabledef.h"
#include "margin/span/livemargin.h"
#include "monitor/refresh.h"

// The second margin stage of the live refresh: from the open positions (SYSADM.MARGIN_TRN), the
// risk parameters (system.repcat$_param_file), the exposure percentages (SYSADM.FOMTMPER) and
// the out-of-the-money series (SYSADM.OTM_POSITION) it builds, per client and underlying, the
// SPAN and exposure margin of SYSADM.FOMARG (arithmetic in margin/span), refills
// sysadm.symbolmargin with the clients' rows and copies SYSADM.FOMARG into SYSADM.FOMARG1 (and,
// with "Save for Comparison", into sysadm.FOMARG1_PRV).
//
// The three FOMARG tables are created here when missing and otherwise emptied and refilled,
// inside the refresh's transaction.
class SpanMarginStage {
public:
    explicit SpanMarginStage(db::Database& db) : db_(db) {}

    // The whole stage, ending with the timing row MARGINCAL_END; returns the texts of the near
    // expiries for Text6, Text26 and Text27.
    NearExpiryTexts rebuild(const RefreshRequest& request);

    struct NearExpiries {
        QDate first, second, third;  // invalid where there is none
    };
    // The near NIFTY future expiries from SYSADM.CONTRACTS: the first expiry at or after `now`
    // (the clock's time, so an expiry day's own contract no longer counts once the day has
    // begun), then the next two.
    NearExpiries findNearExpiries(const QDateTime& now);
    // Option rows of the price kind that carry a strike and a price become risk rows.
    int markOptionRiskRows();
    // What the computation reads: the open positions, the risk rows of their underlyings, the
    // exposure percentages and the out-of-the-money series.
    struct Inputs {
        std::vector<span::Position> positions;
        span::RiskParameters risk;
        span::ExposureRates rates;
        span::OutOfMoneySeries outOfMoney;
        span::NearExpiries near;
    };
    Inputs readInputs(const NearExpiries& near);
    // The rows of SYSADM.FOMARG.
    static std::vector<span::ClientSymbolMargin> compute(const Inputs& inputs);
    std::vector<span::ClientSymbolMargin> computeMargins(const NearExpiries& near) {
        return compute(readInputs(near));
    }
    // Empties and fills SYSADM.FOMARG, sysadm.symbolmargin and SYSADM.FOMARG1 (and
    // sysadm.FOMARG1_PRV when asked) from the rows.
    void writeMargins(const std::vector<span::ClientSymbolMargin>& rows, bool saveForComparison);

    // SYSADM.FOMARG and its copies: CLIENTCODE, SYMBOL, the figures, SPAN_NEW, FLAG, FLAG1.
    static db::TableDef fomargTable(const QString& name = QStringLiteral("FOMARG"));

private:
    void prepareTable(const db::TableDef& table);
    void copyTable(const QString& from, const QString& to);

    db::Database& db_;
};
