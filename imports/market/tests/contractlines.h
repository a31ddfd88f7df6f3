#pragma once

#include <QByteArray>
#include <QList>

// Lines of the exchange's F&O contract file for tests: 69 "|"-separated fields, the security
// attributes (fields 9 to 68) "0" unless a test sets them.
namespace contracttest {

inline constexpr qint64 kJul28of2022 = 1343433600;  // seconds from 01-01-1980

struct ContractLine {
    QByteArray token = "35001";
    QByteArray instrument = "OPTSTK";
    QByteArray symbol = "ACC";
    QByteArray expiry = QByteArray::number(kJul28of2022);
    QByteArray strike = "250";
    QByteArray optionType = "CE";
    int fields = 69;
    QList<QPair<int, QByteArray>> set;  // other fields by number

    ContractLine& with(int field, const QByteArray& value) {
        set.append({field, value});
        return *this;
    }
    QByteArray bytes() const {
        QList<QByteArray> f(69, QByteArray("0"));
        f[0] = token;
        f[1] = "22";
        f[2] = instrument;
        f[3] = symbol;
        f[4] = "EQ";
        f[5] = "x";
        f[6] = expiry;
        f[7] = strike;
        f[8] = optionType;
        for (const auto& [field, value] : set) f[field] = value;
        return f.mid(0, fields).join('|');
    }
};

inline ContractLine future(const QByteArray& token = "35002") {
    ContractLine line;
    line.token = token;
    line.instrument = "FUTIDX";
    line.symbol = "NIFTY";
    line.strike = "-1";
    line.optionType = "XX";
    return line;
}

inline QByteArray file(const QList<ContractLine>& lines) {
    QByteArray bytes;
    for (const ContractLine& line : lines) bytes += line.bytes() + "\r\n";
    return bytes;
}

}  // namespace contracttest
