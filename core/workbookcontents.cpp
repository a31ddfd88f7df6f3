/*
 * Checks a whole byte stream of workbook frames once, then decodes single cells from it on demand.
 * The check records for each cell a sort key and the offset of its kind byte, leaving the value in
 * the bytes, which the object keeps. A lookup searches the keys by bisection and decodes the value
 * found there. It does no checks of its own on the bytes, so whatever it relies on has to be
 * refused during the first pass.
 */
#include "core/workbookcontents.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cstring>

namespace core {

namespace {

constexpr qsizetype kHeader = 5;     // tag and length
constexpr qsizetype kCellHead = 7;   // row, column and kind
constexpr qsizetype kSheetHead = 7;  // readable, rows and columns
// The largest int: a row count of four bytes can exceed it, and is cut to this before it goes into
// the sheet's int.
constexpr std::uint32_t kMaxRows = 0x7fffffff;

// Reads little-endian, lowest byte first: 34 12 in hexadecimal gives 0x1234. Going through
// unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher ones. The
// caller makes sure that the bytes exist and are at most eight.
std::uint64_t numberAt(const char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
    return value;
}

// The numeric kinds must have exactly eight bytes, since cell() later reads eight without looking
// at the length. Texts may have any length, zero included.
bool isCellKind(char kind, qsizetype valueLength) {
    switch (kind) {
        case 'i':
        case 'd':
            return valueLength == 8;
        case 't':
        case 'D':
        case 'T':
        case 'h':
            return true;
        default:
            return false;
    }
}

QString decimalTextOf(const Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

}  // namespace

std::optional<WorkbookContents> WorkbookContents::fromFrames(QByteArray frames) {
    WorkbookContents contents;
    const char* data = frames.constData();
    const qsizetype size = frames.size();
    if (size < 4 || std::memcmp(data, "XLC1", 4) != 0) return std::nullopt;
    qsizetype at = 4;
    bool refused = false;
    for (;;) {
        // The closing 'Z' is the one way out of this loop that succeeds, so output cut off between
        // two frames ends here, with too few bytes for another header.
        if (size - at < kHeader) return std::nullopt;
        const char tag = data[at];
        const std::uint64_t length = numberAt(data + at + 1, 4);
        const qsizetype start = at + kHeader;
        // Compared with the bytes left, before narrowing and without adding to the offset, so a
        // huge length cannot overflow.
        if (length > static_cast<std::uint64_t>(size - start)) return std::nullopt;
        const qsizetype payloadLength = static_cast<qsizetype>(length);
        const char* payload = data + start;
        at = start + payloadLength;
        if (tag == 'Z') {
            // The offset already stands behind this frame, so any difference from the size means
            // trailing bytes.
            if (payloadLength != 0 || at != size) return std::nullopt;
            break;
        }
        // Tested after 'Z' has been handled, which leaves 'Z' as the sole frame accepted after a
        // refusal.
        if (refused) return std::nullopt;
        switch (tag) {
            case 'F':
                if (payloadLength != 1 || !contents.sheets_.empty()) return std::nullopt;
                if (payload[0] == 'w')
                    contents.refusal_ = Refusal::NotWorkbook;
                else if (payload[0] == 'p')
                    contents.refusal_ = Refusal::Password;
                else
                    return std::nullopt;
                refused = true;
                break;
            case 'S': {
                if (payloadLength < kSheetHead || contents.sheets_.size() > 0xffff) return std::nullopt;
                WorkbookSheet sheet;
                const auto readable = static_cast<unsigned char>(payload[0]);
                const auto rows = static_cast<std::uint32_t>(numberAt(payload + 1, 4));
                const auto columns = static_cast<std::uint32_t>(numberAt(payload + 5, 2));
                if (readable > 1 || (readable == 0 && (rows != 0 || columns != 0))) return std::nullopt;
                sheet.readable = readable == 1;
                sheet.rows = static_cast<int>(std::min(rows, kMaxRows));
                sheet.columns = static_cast<int>(columns);
                sheet.name = QString::fromUtf8(payload + kSheetHead, payloadLength - kSheetHead);
                contents.sheets_.push_back(std::move(sheet));
                break;
            }
            case 'C': {
                if (contents.sheets_.empty() || payloadLength < kCellHead) return std::nullopt;
                WorkbookSheet& sheet = contents.sheets_.back();
                const std::uint64_t row = numberAt(payload, 4);
                const std::uint64_t column = numberAt(payload + 4, 2);
                // An unreadable sheet has zero rows, so this turns away any cell that follows it.
                if (row >= static_cast<std::uint64_t>(sheet.rows) ||
                    column >= static_cast<std::uint64_t>(sheet.columns) ||
                    !isCellKind(payload[6], payloadLength - kCellHead))
                    return std::nullopt;
                // The column fills the low 16 bits, so keys sort by row and then column: row 2,
                // column 3 gives 131075.
                const std::uint64_t key = row << 16 | column;
                // Strictly rising keys rule out duplicates and give the order the bisection in
                // cell() needs.
                if (!sheet.cells.empty() && key <= sheet.cells.back().first) return std::nullopt;
                // An offset and not a pointer, so it stays valid when the bytes are moved into the
                // object or the object is copied.
                sheet.cells.emplace_back(key, start + kCellHead - 1);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    contents.frames_ = std::move(frames);
    return contents;
}

// The sheet must belong to this object, because its offsets point into these frames. A position
// outside the sheet gives an empty cell; testing that first also keeps a negative number from
// being packed into a key.
SheetCell WorkbookContents::cell(const WorkbookSheet& sheet, int row, int column) const {
    SheetCell cell;
    if (row < 0 || row >= sheet.rows || column < 0 || column >= sheet.columns) return cell;
    const std::uint64_t key =
        std::uint64_t{static_cast<std::uint32_t>(row)} << 16 | static_cast<std::uint32_t>(column);
    const auto found =
        std::lower_bound(sheet.cells.begin(), sheet.cells.end(), key,
                         [](const auto& entry, std::uint64_t wanted) { return entry.first < wanted; });
    if (found == sheet.cells.end() || found->first != key) return cell;

    // The kind byte ends the cell's head; the frame's length (before the head) gives the value's.
    const qsizetype kindAt = found->second;
    const char* data = frames_.constData();
    // Steps back from the kind byte over row and column (6 bytes) and the length field (4). With
    // the tag at 15, the length is at 16, the payload at 20 and the kind at 26: 26 - 6 - 4 = 16.
    const auto payloadLength = static_cast<qsizetype>(numberAt(data + kindAt - (kCellHead - 1) - 4, 4));
    const char* value = data + kindAt + 1;
    const qsizetype valueLength = payloadLength - kCellHead;
    switch (data[kindAt]) {
        case 'i':
            cell.kind = SheetCell::Kind::Number;
            // The cast restores the sign: eight bytes of 0xff give -1.
            cell.number = Decimal(static_cast<std::int64_t>(numberAt(value, 8)));
            cell.text = decimalTextOf(cell.number);
            break;
        case 'd': {
            const std::uint64_t bits = numberAt(value, 8);
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            cell.kind = SheetCell::Kind::Number;
            cell.number = Decimal::fromDouble(number);
            // A number no decimal holds (1e+300, an infinity) keeps its binary text: it is never
            // taken for an empty cell.
            cell.text = cell.number.isNull() ? QString::number(number, 'g', QLocale::FloatingPointShortest)
                                             : decimalTextOf(cell.number);
            break;
        }
        case 't':
            cell.text = QString::fromUtf8(value, valueLength);
            // A text without characters counts as an empty cell, just like one that has no frame.
            cell.kind = cell.text.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text;
            break;
        case 'D':
        case 'T':
            cell.kind = data[kindAt] == 'D' ? SheetCell::Kind::Date : SheetCell::Kind::DateTime;
            cell.text = QString::fromUtf8(value, valueLength);
            // The day only when the text begins with it as yyyy-MM-dd (Qt's ISO reading would
            // also take other separators).
            cell.date = QDate::fromString(cell.text.left(10), QStringLiteral("yyyy-MM-dd"));
            break;
        case 'h':
            cell.kind = SheetCell::Kind::Time;
            cell.text = QString::fromUtf8(value, valueLength);
            break;
        default:
            break;
    }
    return cell;
}

}  // namespace core
