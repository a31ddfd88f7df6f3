#pragma once

#include <QString>
#include <optional>

#include "core/db/database.h"
#include "core/db/query.h"

// The settings row sysadm.parameter and the company row sysadm.para, loaded into the
// program-wide settings of core/globals.h.
namespace functions {

// What the main window shows from the settings row besides the program-wide settings.
struct SettingsRowControls {
    bool userIdImport = false;   // USERIDIMP "Y": "UserID wise Import"
    bool optionPremium = false;  // OPT_PREM "Y": "Calc Option Value"
    QString limitText;           // LIMIT as text: "Total Margin"
    QString depositText;         // FO_DEPOSIT as "0.00": "Deposit"
};

// COMPANY of the first row of sysadm.para; nothing when the table has no row.
std::optional<QString> ReadCompanyName(db::Database& db);

// Every column of the row of sysadm.parameter, the query standing on that row. Throws
// db::DbError when the table has no row.
db::Query ReadSettingsRow(db::Database& db);

// Reads the row of sysadm.parameter into the program-wide settings (countdowns, paths, codes,
// import variants, display and option settings; gBrRate from BR_RATE). A Null MEMBERID leaves
// gMemberId as it was; a Null PCLOSDATE or NSE_LINK gives empty text; a Null interval gives a
// countdown of 0, which stops that timer's job until the settings give it a positive interval.
// Throws db::DbError when the table has no row.
SettingsRowControls LoadProgramSettings(db::Database& db);

// An interval setting in minutes (one decimal) as whole seconds: 0.1 -> 6, 10 -> 600.
qint32 MinutesToSeconds(double minutes);

enum class IntervalSetting { TradeTime, RateTime, RefTime };
// The interval column read again from the settings row, as seconds (0 when Null).
qint32 ReadIntervalSeconds(db::Database& db, IntervalSetting which);

// "0.00" of an amount (half away from zero, no thousands separator).
QString FormatFixed2(double value);

}  // namespace functions
