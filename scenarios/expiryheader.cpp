/*
 * Builds the caption rows of two report views as text lists indexed by column number. Both
 * builders start from full-length rows of empty texts and then overwrite cells by index. Fixed
 * captions come from a table, scenario captions from the percent step or the price boxes.
 */
#include "scenarios/expiryheader.h"

#include "scenarios/ladders.h"

namespace scenarios {

using core::Decimal;

namespace {

struct FixedCaption {
    const char* row0;
    const char* row1;
};

// Columns 1 to 24.
constexpr FixedCaption kFixed[] = {
    {"Group", ""},   {"Code", ""},    {"Name", ""},   {"Date", ""},      {"Symbol", ""},   {"Exch", ""},
    {"Strk", ""},    {"Expdt", ""},   {"Buy", "Qty"}, {"Buy", "Avg"},    {"Buy", "Val"},   {"Sale", "Qty"},
    {"Sale", "Avg"}, {"Sale", "Val"}, {"Net", "Qty"}, {"Avg", "Rate"},   {"Net", "Value"}, {"", ""},
    {"", ""},        {"", ""},        {"", ""},       {"Close", "Rate"}, {"", "Mtm"},      {"Future", "Rate"},
};
// Entry i captions column i + 1, so adding or dropping an entry without moving the first scenario
// column stops the build.
static_assert(std::size(kFixed) == kFirstScenarioColumn - 1);

HeaderRows emptyRows(int columns) {
    HeaderRows rows;
    // The inner loop includes `columns` itself, which makes the last column a valid index for the
    // builders.
    for (QStringList& row : rows)
        for (int c = 0; c <= columns; ++c) row << QString();
    return rows;
}

}  // namespace

QString percentCaption(int k, const Decimal& percentStep) {
    const int steps = k - 8;  // -8 .. 0, then 1 .. 9
    const QString sign = k < 9 ? QStringLiteral("-") : QStringLiteral("+");
    // The sign comes from k and the number from the magnitude: with a step of 0.5, k = 0 gives
    // "-4%" and k = 17 gives "+4.5%".
    return sign + plainText((percentStep * Decimal(steps < 0 ? -steps : steps)).normalized()) +
           QStringLiteral("%");
}

HeaderRows netPositionHeader(bool percentLadder, const Decimal& percentStep, const QStringList& priceBoxes) {
    HeaderRows rows = emptyRows(kReportColumns);
    for (int c = 1; c < kFirstScenarioColumn; ++c) {
        rows[0][c] = QString::fromLatin1(kFixed[c - 1].row0);
        rows[1][c] = QString::fromLatin1(kFixed[c - 1].row1);
    }
    for (int k = 0; k < kLadderSize; ++k) {
        const int c = kFirstScenarioColumn + k;
        rows[0][c] = percentLadder ? percentCaption(k, percentStep) : QString();
        rows[1][c] = k == 8 ? QStringLiteral("RATE") : QStringLiteral("Rate");
        // value() yields an empty text when the list has fewer boxes than the ladder.
        rows[2][c] = percentLadder ? QString() : priceBoxes.value(k);
    }
    return rows;
}

HeaderRows scripPlHeader() {
    HeaderRows rows = emptyRows(kScripPlColumns);
    const char* captions[] = {"Ins", "Symbol", "Expdt", "Strk", "OpType", "PL", "Net"};
    for (int c = 1; c <= kScripPlColumns; ++c) rows[0][c] = QString::fromLatin1(captions[c - 1]);
    rows[1][7] = QStringLiteral("Qty");
    return rows;
}

}  // namespace scenarios
