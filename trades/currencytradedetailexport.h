#pragma once

#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"

// The currency segment's trade detail export: the normal trades (status '11') of one exchange
// over a range of trade dates, read from the currency segment's tables (SYSADM.CUTRNMAST with its
// client master, per-exchange codes, contract notes, contracts and company rows), written as
// TradeDetailReport.csv or TradeDetailReport.txt in the output folder. The two files hold the
// same text: the header line, then one line per trade, Windows-1252 with CR LF ends.
//
// A line's fields: order time, trade time, trade date "21-Jul-2022", order no, trade no, the
// client's contract note number of the trade date (empty when there is none and the exchange is
// NSE; on another exchange such a trade is left out), the client's code on the exchange (its
// party code when the short code is empty), name, contract name, lots bought, lots sold
// (negative), signed lots (exact quotients of the quantity by the market lot), trade price, net
// price and brokerage. Numbers are written in the C locale in their shortest form; a NULL is
// an empty field; a field holding a comma, a double quote or a line break is quoted (RFC 4180).
// Trades of the firm's own clearing-member code on that exchange (SYSADM.cupara) are left out.
// Lines come by the written code, the contract name and the trade time.
namespace trades {

struct CurrencyTradeDetailRequest {
    QString exchange;   // exact; empty: no trade
    QString firstDate;  // dd-mm-yyyy; empty: no trade
    QString lastDate;   // dd-mm-yyyy; empty: no trade
};

enum class CurrencyExportFile { Csv, Text };

QString currencyTradeDetailHeader();
// TradeDetailReport.csv or TradeDetailReport.txt in `folder`.
QString currencyTradeDetailPath(const QString& folder, CurrencyExportFile file);

// The export on `currency` (the currency segment's database). The outcome's message is
// "File <path> Exported" under the program's title. A date that is not dd-mm-yyyy or a contract
// whose market lot is 0 gives a message naming it, under the program's title, and writes
// nothing. Throws db::DbError, or std::runtime_error naming the path when the file cannot be
// written; an earlier file is then left whole.
core::Outcome exportCurrencyTradeDetail(db::Database& currency, const CurrencyTradeDetailRequest& request,
                                        const QString& folder, CurrencyExportFile file);

// The same on the currency segment's database: the link profile named by the settings file's
// links/currencyProfile when it is configured, else the desk's own connection `desk`.
core::Outcome exportCurrencyTradeDetail(db::Database& desk, const QString& settingsFile,
                                        const CurrencyTradeDetailRequest& request, const QString& folder,
                                        CurrencyExportFile file);

}  // namespace trades
