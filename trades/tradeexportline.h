#pragma once

#include <QDate>
#include <QString>
#include <string>
#include <string_view>

#include "core/base/decimal.h"

namespace trades {

// A number as the database writes it when it turns a number into text: no blanks, no thousands
// separators, no trailing zeros after the point, and no leading zero before the point of a
// value between -1 and 1 ("25.5", ".5", "-.5", "2500", "0"); empty for NULL.
QString databaseNumberText(const core::Decimal& value);

// One trade of the trade export file: the columns of sysadm.fotrnmast the line is built from
// (NULL numbers are NULL decimals, NULL dates invalid, NULL texts empty). The texts are QStrings,
// or views of the UTF-8 texts of a row as the database reads them (TradeExportRow).
template <class Text>
struct BasicTradeExportTrade {
    Text tradeNo;
    Text tradeStatus;
    Text symbol;
    Text instrumentType;
    QDate expiryDate;
    core::Decimal strikePrice = core::Decimal::null();
    Text optionType;
    Text userId;
    core::Decimal quantity = core::Decimal::null();  // signed: positive a buy, negative a sale
    core::Decimal tradePrice = core::Decimal::null();
    Text clientCode;
    Text tmid;
    QDate tradeDate;
    Text tradeTime;
    Text orderNo;
    Text orderTime;
};
using TradeExportTrade = BasicTradeExportTrade<QString>;
using TradeExportRow = BasicTradeExportTrade<std::string_view>;

// The export file's line of a trade: 28 fields separated by commas, no quoting, no line end.
//
//   1 trade no, 2 status, 3 symbol, 4 instrument type, 5 expiry "28 JUL 2022", 6 strike,
//   7 option type, 8 symbol + expiry "28JUL" + the instrument type's first three letters,
//   9 "1", 10 "1", 11 user id ("11111" in the manual trades' file), 12 "3", 13 1 for a buy,
//   2 for a sale, empty at quantity 0, 14 the quantity without sign, 15 trade price, 16 "1",
//   17 client code, 18 trading member id, 19 "10", 20 and 21 "21 Jul 2022 " + trade time,
//   22 order no, 23 "NIL", 24 "21-Jul-2022 " + order time, 25-28 buy quantity, buy value,
//   sale quantity, sale value (a buy "4,102,0,0", a sale or quantity 0 "0,0,4,102").
//
// Numbers are written as databaseNumberText; values are exact products; month names are English
// whatever the locale. A NULL value leaves its field empty.
class TradeExportLine {
public:
    static constexpr int kFieldCount = 28;

    // The line of `trade` as the file holds it (its Windows-1252 text read back); `manualOnly`:
    // the manual trades' file, whose field 11 is "11111".
    static QString of(const TradeExportTrade& trade, bool manualOnly);
    // The line's Windows-1252 bytes appended to `line` (a buffer reused from trade to trade).
    static void append(const TradeExportRow& trade, bool manualOnly, std::string& line);
};

}  // namespace trades
