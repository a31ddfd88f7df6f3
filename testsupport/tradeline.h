#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <utility>

namespace testsupport {

// A line of the exchange trade file as a test writes it: 27 fields separated by commas, those a
// test names by their setters, every other as a day's file has it (a buy of 50 NIFTY futures of
// 28 Jul 2022 at 16500.25 by client CL001 on terminal 20011, without a CTCL id):
//     TradeLine().tradeNo("2").client("CL002").text()
// Fields are written as given, blanks and quotes included, so a test can write a bad line too.
class TradeLine {
public:
    TradeLine& tradeNo(QByteArray value) { return set(tradeNo_, std::move(value)); }
    TradeLine& status(QByteArray value) { return set(status_, std::move(value)); }
    TradeLine& instrument(QByteArray value) { return set(instrument_, std::move(value)); }
    TradeLine& symbol(QByteArray value) { return set(symbol_, std::move(value)); }
    TradeLine& expiry(QByteArray value) { return set(expiry_, std::move(value)); }
    TradeLine& strike(QByteArray value) { return set(strike_, std::move(value)); }
    TradeLine& optionType(QByteArray value) { return set(optionType_, std::move(value)); }
    TradeLine& userId(QByteArray value) { return set(userId_, std::move(value)); }
    TradeLine& buySell(QByteArray value) { return set(buySell_, std::move(value)); }
    TradeLine& qty(QByteArray value) { return set(qty_, std::move(value)); }
    TradeLine& price(QByteArray value) { return set(price_, std::move(value)); }
    TradeLine& client(QByteArray value) { return set(client_, std::move(value)); }
    TradeLine& tmid(QByteArray value) { return set(tmid_, std::move(value)); }
    // Also written into field 26.
    TradeLine& tradeDate(QByteArray value) { return set(tradeDate_, std::move(value)); }
    TradeLine& tradeTime(QByteArray value) { return set(tradeTime_, std::move(value)); }
    TradeLine& orderNo(QByteArray value) { return set(orderNo_, std::move(value)); }
    TradeLine& ctcl(QByteArray value) { return set(ctcl_, std::move(value)); }

    // The line without its line break.
    QByteArray text() const {
        QByteArrayList fields(kFieldCount);
        fields[TRADENO - 1] = tradeNo_;
        fields[TRSTATUS - 1] = status_;
        fields[INSTRUMENT_TYPE - 1] = instrument_;
        fields[SYMBOL - 1] = symbol_;
        fields[EXPIRYDATE - 1] = expiry_;
        fields[STRIKEPRICE - 1] = strike_;
        fields[OPTIONTYPE - 1] = optionType_;
        fields[USERID - 1] = userId_;
        fields[BUYSELLIND - 1] = buySell_;
        fields[QTY - 1] = qty_;
        fields[TRADEPRICE - 1] = price_;
        fields[CLIENTCODE - 1] = client_;
        fields[TMID - 1] = tmid_;
        fields[TRADEDATE - 1] = tradeDate_;
        fields[TRADETIME - 1] = tradeTime_;
        fields[ORDERNO - 1] = orderNo_;
        fields[26 - 1] = tradeDate_;
        fields[CTCLID - 1] = ctcl_;
        return fields.join(',');
    }

private:
    // The positions of the fields written, counted from 1 as the exchange's layout does.
    enum Field : int {
        TRADENO = 1,
        TRSTATUS = 2,
        INSTRUMENT_TYPE = 3,
        SYMBOL = 4,
        EXPIRYDATE = 5,
        STRIKEPRICE = 6,
        OPTIONTYPE = 7,
        USERID = 12,
        BUYSELLIND = 14,
        QTY = 15,
        TRADEPRICE = 16,
        CLIENTCODE = 18,
        TMID = 19,
        TRADEDATE = 22,
        TRADETIME = 23,
        ORDERNO = 24,
        CTCLID = 27,
    };
    static constexpr int kFieldCount = 27;

    TradeLine& set(QByteArray& field, QByteArray value) {
        field = std::move(value);
        return *this;
    }

    QByteArray tradeNo_ = "5000001";
    QByteArray status_ = "11";
    QByteArray instrument_ = "FUTIDX";
    QByteArray symbol_ = "NIFTY";
    QByteArray expiry_ = "28JUL2022";
    QByteArray strike_ = "";
    QByteArray optionType_ = "XX";
    QByteArray userId_ = "20011";
    QByteArray buySell_ = "1";
    QByteArray qty_ = "50";
    QByteArray price_ = "16500.25";
    QByteArray client_ = "CL001";
    QByteArray tmid_ = "08756";
    QByteArray tradeDate_ = "28 Jul 2022 09:15:01";
    QByteArray tradeTime_ = "28 Jul 2022 09:15:02";
    QByteArray orderNo_ = "1100000000000001";
    QByteArray ctcl_ = "0";
};

// A trade file of the lines, each ended by CRLF.
inline QByteArray tradeFile(const QList<TradeLine>& lines) {
    QByteArray file;
    for (const TradeLine& line : lines) file += line.text() + "\r\n";
    return file;
}

}  // namespace testsupport
