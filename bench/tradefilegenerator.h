#pragma once

// The trade file of a busy day that the trade-import benchmarks read.
#include <QByteArray>
#include <QByteArrayList>
#include <QLatin1Char>
#include <QRandomGenerator>
#include <QString>

namespace benchsupport {

// A trade file as the terminals write it: 27 fields, CRLF, futures and options of index and
// stock underlyings, a few hundred clients on a few dozen terminals, some trades on the
// member's own account, CTCL ids on most orders, and one modification ("12") per thousand trades.
inline QByteArray tradeFile(int lines) {
    static const char* const symbols[] = {"NIFTY", "BANKNIFTY", "FINNIFTY", "RELIANCE", "INFY",
                                          "TCS",   "HDFCBANK",  "SBIN",     "ITC",      "TATAMOTORS"};
    static const char* const expiries[] = {"28JUL2022", "25AUG2022", "29SEP2022"};
    QRandomGenerator random(20220728);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(lines) * 215);
    qint64 order = 1100000000000000;
    QByteArrayList fields(27);
    for (int i = 0; i < lines; ++i) {
        if (i > 0 && i % 1000 == 0) {
            // A modification of the trade before: the same trade, order and terminal, another client.
            fields[1] = "12";
            fields[17] = "CL" + QByteArray::number(1000 + random.bounded(800));
            out += fields.join(',') + "\r\n";
            continue;
        }
        const int s = random.bounded(10);
        const bool index = s < 3;
        const bool option = random.bounded(100) < 60;
        const int seconds = 9 * 3600 + 15 * 60 + static_cast<int>(static_cast<qint64>(i) * 22500 / lines);
        const QByteArray time = QStringLiteral("28 Jul 2022 %1:%2:%3")
                                    .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                    .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        const int terminal = random.bounded(40);
        const bool pro = random.bounded(100) < 5;
        if (random.bounded(3) != 0) ++order;
        fields.fill(QByteArray());
        fields[0] = QByteArray::number(500000000 + i);
        fields[1] = "11";
        fields[2] = option ? (index ? "OPTIDX" : "OPTSTK") : (index ? "FUTIDX" : "FUTSTK");
        fields[3] = symbols[s];
        fields[4] = expiries[random.bounded(3)];
        if (option)
            fields[5] =
                QByteArray::number(index ? 15000 + 50 * random.bounded(60) : 500 + 20 * random.bounded(50));
        fields[6] = option ? (random.bounded(2) == 0 ? "CE" : "PE") : "XX";
        fields[11] = QByteArray::number(20000 + terminal);
        fields[13] = random.bounded(2) == 0 ? "1" : "2";
        fields[14] = QByteArray::number(25 * (1 + random.bounded(20)));
        fields[15] = QByteArray::number(100 + random.bounded(20000) / 20.0, 'f', 2);
        fields[17] = pro ? QByteArray("08756") : "CL" + QByteArray::number(1000 + random.bounded(800));
        fields[18] = "08756";
        fields[21] = time;
        fields[22] = time;
        fields[23] = QByteArray::number(order);
        fields[25] = time;
        fields[26] =
            random.bounded(10) < 8 ? QByteArray::number(111111111111000 + terminal) : QByteArray("0");
        out += fields.join(',') + "\r\n";
    }
    return out;
}

}  // namespace benchsupport
