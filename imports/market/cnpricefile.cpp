#include "imports/market/cnpricefile.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <array>
#include <string>

#include "core/base/progress.h"
#include "core/base/windows1252.h"
#include "core/dates.h"

namespace market::closingprice {

namespace {

constexpr int kFieldsNeeded = cnfield::kClose;
constexpr qint64 kProgressStep = 2000;

using core::windows1252::decode;

// Without the blanks at both ends, as the database's TRIM.
QByteArrayView trimBlanks(QByteArrayView bytes) {
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from < to && bytes[from] == ' ') ++from;
    while (to > from && bytes[to - 1] == ' ') --to;
    return bytes.sliced(from, to - from);
}

constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional number: empty text is NULL; anything else must be a whole decimal number.
std::optional<core::Decimal> optionalNumber(QByteArrayView text) {
    const QByteArrayView trimmed = trimBlanks(text);
    if (trimmed.isEmpty()) return core::Decimal::null();
    return core::Decimal::parse(std::string_view(trimmed.data(), static_cast<std::size_t>(trimmed.size())));
}

QString fieldError(qint64 line, int field, const char* name, const QString& problem) {
    return QStringLiteral("Line %1, field %2 (%3): %4")
        .arg(line)
        .arg(field)
        .arg(QLatin1String(name), problem);
}

QString quoted(QByteArrayView text) {
    return QLatin1Char('"') + decode(text) + QLatin1Char('"');
}

}  // namespace

core::Decimal leadingDecimal(QByteArrayView text) {
    std::string number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) ++i;
    };
    skipBlanks();
    if (i < n && (text[i] == '-' || text[i] == '+')) number += text[i++];
    bool digits = false;
    bool point = false;
    for (;; ++i) {
        skipBlanks();
        if (i >= n) break;
        if (isDigit(text[i])) {
            digits = true;
            number += text[i];
        } else if (text[i] == '.' && !point) {
            point = true;
            number += '.';
        } else {
            break;
        }
    }
    if (!digits) return core::Decimal(0);
    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::string exponent = "E";
        ++i;
        skipBlanks();
        if (i < n && (text[i] == '-' || text[i] == '+')) exponent += text[i++];
        bool expDigits = false;
        for (;; ++i) {
            skipBlanks();
            if (i >= n || !isDigit(text[i])) break;
            expDigits = true;
            exponent += text[i];
        }
        if (expDigits) number += exponent;
    }
    return core::Decimal::parse(number).value_or(core::Decimal::null());
}

CnFileRead readCnFile(QIODevice& file, core::Progress& progress) {
    CnFileRead read;
    const QByteArray data = file.readAll();
    std::array<QByteArrayView, kFieldsNeeded> fields;
    QHash<QByteArray, std::optional<QDate>> expiries;
    qsizetype at = 0;
    while (at < data.size()) {
        qsizetype end = data.indexOf('\n', at);
        if (end < 0) end = data.size();
        QByteArrayView line(data.constData() + at, end - at);
        at = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        const qint64 number = ++read.lines;
        if (number % kProgressStep == 0) {
            progress.setValue(number);
            if (progress.isCancelled()) {
                read.cancelled = true;
                return read;
            }
        }
        if (trimBlanks(line).isEmpty()) {
            ++read.blankLines;
            continue;
        }

        // The fields up to the closing price; the rest of the line is not read.
        int count = 0;
        qsizetype from = 0;
        while (count < kFieldsNeeded) {
            const qsizetype comma = line.indexOf(',', from);
            if (comma < 0) {
                fields[count++] = line.sliced(from);
                break;
            }
            fields[count++] = line.sliced(from, comma - from);
            from = comma + 1;
        }
        if (count < kFieldsNeeded) {
            read.error = fieldError(number, cnfield::kClose, "closing price",
                                    QStringLiteral("missing, the line has %1 fields.").arg(count));
            return read;
        }
        const auto field = [&](int position) { return fields[position - 1]; };

        const core::Decimal close = leadingDecimal(field(cnfield::kClose));
        if (close.isZero()) continue;

        const QByteArrayView expiryText = trimBlanks(field(cnfield::kExpiry));
        // A file has a few expiries on many lines: each text is read once.
        const QByteArray key = expiryText.toByteArray();
        auto known = expiries.constFind(key);
        if (known == expiries.constEnd())
            known = expiries.insert(key, dates::parseFileDate(decode(expiryText)));
        const std::optional<QDate> expiry = *known;
        if (!expiry) {
            read.error = fieldError(number, cnfield::kExpiry, "expiry date",
                                    quoted(expiryText) + QStringLiteral(" is not a date."));
            return read;
        }
        const std::optional<core::Decimal> strike = optionalNumber(field(cnfield::kStrike));
        if (!strike) {
            read.error = fieldError(number, cnfield::kStrike, "strike price",
                                    quoted(field(cnfield::kStrike)) + QStringLiteral(" is not a number."));
            return read;
        }
        const std::optional<core::Decimal> lot = optionalNumber(field(cnfield::kLot));
        if (!lot) {
            read.error = fieldError(number, cnfield::kLot, "market lot",
                                    quoted(field(cnfield::kLot)) + QStringLiteral(" is not a number."));
            return read;
        }
        QString optionType = decode(trimBlanks(field(cnfield::kOptionType)));
        if (optionType == QLatin1String("FF")) optionType = QStringLiteral("FX");

        read.rows.push_back(
            PriceRow{dates::contractName(decode(trimBlanks(field(cnfield::kInstrumentType))),
                                         decode(trimBlanks(field(cnfield::kSymbol))), *expiry),
                     *expiry, *strike, optionType, close, *lot});
    }
    progress.setValue(read.lines);
    return read;
}

}  // namespace market::closingprice
