#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

// Date texts of the program and of the exchange files. Month names are English whatever the
// locale of the machine.
namespace dates {

// The program's own date text, "dd-MM-yyyy" (the business date gCurDate, date boxes).
QString toText(const QDate& date);
// Reads "dd-MM-yyyy" strictly; an invalid QDate when the text is not such a day.
QDate fromText(const QString& text);

// Reads the date forms the exchange files use: dd-mm-yyyy (or with "/" or "."), ddmmyy,
// ddmmyyyy, dd-Mon-yyyy, ddMONyyyy, dd-Mon-yy, yyyy-mm-dd and "dd Mon yyyy hh:mm:ss".
// The time, when given, is kept; std::nullopt when the text is none of them or no real day.
std::optional<QDateTime> parseFileDateTime(const QString& text);
std::optional<QDate> parseFileDate(const QString& text);

// parseFileDate for a file's many lines, which name few dates: each text is read the long way
// once. It keeps at most 4096 texts and then starts over, so a file of ever new texts cannot
// grow it without end.
class FileDateMemo {
public:
    // Bytes as the file writes them (Windows-1252).
    std::optional<QDate> date(QByteArrayView bytes);
    std::optional<QDate> date(const QString& text);

private:
    QHash<QByteArray, std::optional<QDate>> bytes_;
    QHash<QString, std::optional<QDate>> texts_;
    std::optional<QByteArray> lastBytes_;  // the bytes asked last (a copy sharing the key's), and their day
    std::optional<QDate> lastDay_;
};

// Three-letter English month name in upper case ("JAN").
QString monthAbbreviation(int month);
// Expiry text of a contract name: DDMONYYYY in upper case ("28JUL2022").
QString expiryText(const QDate& expiry);
// Contract name: instrument type, symbol and expiry text joined ("FUTIDXNIFTY28JUL2022").
QString contractName(const QString& instrumentType, const QString& symbol, const QDate& expiry);

// Names the machine's zone file in TZ when nothing is named there, as the C library would read it
// anyway. Without a name the library looks the file up again at every local-time conversion; with
// one it keeps what it read. Called once at the start of a program, before any thread.
void settleLocalTimeZone();

}  // namespace dates
