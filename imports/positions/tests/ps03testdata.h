#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Lines of the exchange position file for the tests of its imports.
namespace ps03test {

// One position line; the fields not named hold the figures of a plain position.
struct Line {
    QString date = QStringLiteral("27-JUL-2022");
    QString client = QStringLiteral("C001");
    QString type = QStringLiteral("FUTIDX");
    QString symbol = QStringLiteral("NIFTY");
    QString expiry = QStringLiteral("28-JUL-2022");
    QString strike = QStringLiteral("0");
    QString option = QStringLiteral("FF");
    QString longQty = QStringLiteral("100");
    QString shortQty = QStringLiteral("50");
    QString settlement = QStringLiteral("16641.25");
    QString calevel = QStringLiteral("0");
    // Fields beyond the 37th, which nothing reads.
    QStringList extra;

    QString text() const {
        QStringList fields{date,
                           QStringLiteral("F"),
                           QStringLiteral("2022143"),
                           QStringLiteral("CM01"),
                           QStringLiteral("TM"),
                           QStringLiteral("TM01"),
                           QStringLiteral("CLI"),
                           client,
                           type,
                           symbol,
                           expiry,
                           strike,
                           option,
                           calevel};
        // 14 .. 27: brought forward, the day's open and the pre-exercise figures.
        for (int i = 14; i <= 27; ++i) fields << QString::number(i % 2 == 0 ? 10 : 1000);
        fields << longQty << QStringLiteral("5000.5") << shortQty << QStringLiteral("2500.25") << settlement
               << QStringLiteral("0") << QStringLiteral("12.5") << QStringLiteral("0") << QStringLiteral("0");
        fields << extra;
        return fields.join(QLatin1Char(','));
    }
};

inline QString writeText(const QTemporaryDir& dir, const QByteArray& data,
                         const QString& name = QStringLiteral("ps03.csv")) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return {};
    return path;
}

// The lines as a file, each ending with CRLF.
inline QString writeFile(const QTemporaryDir& dir, const QList<Line>& lines,
                         const QString& name = QStringLiteral("ps03.csv")) {
    QByteArray data;
    for (const Line& line : lines) data += line.text().toLatin1() + "\r\n";
    return writeText(dir, data, name);
}

}  // namespace ps03test
