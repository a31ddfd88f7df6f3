// brenit-readxls <workbook.xls>: reads an .xls workbook with the workbook library (freexl) and
// writes its sheets and their cells to standard output in the frames core/workbookcontents.h
// describes and reads. The desk reads every workbook through this program, in a process of its
// own: the library reads a damaged or crafted file past its buffers, and such a fault then ends
// this process, never the desk (the desk reports the workbook as unreadable).
//
// Exit status: 0 when the frames were written in full (a file that is no workbook included:
// the frames say so), 2 for a wrong command line, 3 when standard output cannot be written, 4
// when the workbook needs more memory than the program may take (the desk limits it: see
// core/workbookchild.cpp).
#include <freexl.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr int kOutOfMemory = 4;

// The byte every block the heap hands out is filled with when the desk starts this program (see
// core/workbookchild.cpp): no UTF-8 text holds it.
constexpr unsigned char kFill = 0xFE;

// True when blocks come from the heap filled with kFill, a block freed and taken again too.
bool heapFilled() {
    for (int i = 0; i < 2; ++i) {
        auto* probe = static_cast<unsigned char*>(std::malloc(64));
        if (probe == nullptr) return false;
        const bool filled = std::all_of(probe, probe + 64, [](unsigned char b) { return b == kFill; });
        std::free(probe);
        if (!filled) return false;
    }
    return true;
}

// The whole of a cell's text as the workbook library gives it. The library converts a text into
// a block several times the text's size and ends it with a NUL, and hands it over as a C string:
// a NUL inside the text (a U+0000 in the cell) ends it there, so "GO\0LD" would read as "GO".
// In a filled heap the byte after the closing NUL is the fill, while a NUL inside the text is
// followed by the next character: the text runs to the NUL the fill follows, inside the block.
// Where that cannot be told (no filled heap, no such NUL in the block) the text is taken up to
// its first NUL, as the library gives it.
std::string_view wholeText(const char* text, bool filled) {
    const std::size_t first = std::strlen(text);
    if (!filled) return {text, first};
    const std::size_t block = malloc_usable_size(const_cast<char*>(text));
    std::size_t end = first;
    while (end + 1 < block && static_cast<unsigned char>(text[end + 1]) != kFill) {
        end += 1 + strnlen(text + end + 1, block - end - 1);
        if (end >= block) return {text, first};
    }
    if (end + 1 >= block) return {text, first};
    return {text, end};
}

// Buffers the frames and writes them to standard output in large blocks.
class FrameWriter {
public:
    FrameWriter() { buffer_.reserve(kBlock + 1024); }

    bool ok() const { return ok_; }

    void begin() { buffer_.append("XLC1", 4); }

    // A frame: its tag, the length of its payload (4 bytes, little-endian) and the payload.
    void frame(char tag, std::string_view payload) {
        buffer_.push_back(tag);
        putNumber(payload.size(), 4);
        buffer_.append(payload.data(), payload.size());
        if (buffer_.size() >= kBlock) flush();
    }

    void flush() {
        if (ok_ && !buffer_.empty() &&
            std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
            ok_ = false;
        buffer_.clear();
    }

    // The little-endian bytes of a number, appended to `to`.
    static void appendNumber(std::string& to, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }

private:
    void putNumber(std::uint64_t value, int bytes) { appendNumber(buffer_, value, bytes); }

    static constexpr std::size_t kBlock = 1 << 20;
    std::string buffer_;
    bool ok_ = true;
};

// The cell kinds of the frames (see core/workbookcontents.h).
enum CellKind : char {
    kWhole = 'i',
    kFloating = 'd',
    kText = 't',
    kDate = 'D',
    kDateTime = 'T',
    kTime = 'h',
};

void writeSheet(FrameWriter& out, const void* handle, unsigned short index, bool filled) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK || !name) name = "";
    unsigned int rows = 0;
    unsigned short columns = 0;
    const bool readable = freexl_select_active_worksheet(handle, index) == FREEXL_OK &&
                          freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK;
    if (!readable) rows = columns = 0;

    // 'S': readable (1 byte), rows (4), columns (2), the name in UTF-8.
    std::string sheet;
    FrameWriter::appendNumber(sheet, readable ? 1 : 0, 1);
    FrameWriter::appendNumber(sheet, rows, 4);
    FrameWriter::appendNumber(sheet, columns, 2);
    sheet.append(name);
    out.frame('S', sheet);

    // 'C': row (4), column (2), kind (1), the value: a whole or floating number in 8 bytes, else
    // the text in UTF-8. Empty cells are left out; the cells come row by row, column by column.
    std::string cell;
    for (unsigned int row = 0; row < rows && out.ok(); ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue value{};
            if (freexl_get_cell_value(handle, row, column, &value) != FREEXL_OK) continue;
            cell.clear();
            FrameWriter::appendNumber(cell, row, 4);
            FrameWriter::appendNumber(cell, column, 2);
            switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.push_back(kWhole);
                    FrameWriter::appendNumber(
                        cell, static_cast<std::uint64_t>(std::int64_t{value.value.int_value}), 8);
                    break;
                case FREEXL_CELL_DOUBLE: {
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &value.value.double_value, sizeof bits);
                    cell.push_back(kFloating);
                    FrameWriter::appendNumber(cell, bits, 8);
                    break;
                }
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    const bool isText = value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT;
                    // The library's own texts of dates and times hold no NUL and fill their block.
                    const std::string_view text = value.value.text_value == nullptr ? std::string_view()
                                                  : isText ? wholeText(value.value.text_value, filled)
                                                           : std::string_view(value.value.text_value);
                    if (text.empty() && isText) continue;  // an empty text is an empty cell
                    const char kind = value.type == FREEXL_CELL_DATE       ? kDate
                                      : value.type == FREEXL_CELL_DATETIME ? kDateTime
                                      : value.type == FREEXL_CELL_TIME     ? kTime
                                                                           : kText;
                    cell.push_back(kind);
                    cell.append(text);
                    break;
                }
                default:
                    continue;
            }
            out.frame('C', cell);
        }
    }
}

// Reads the workbook and writes its frames; kOutOfMemory when the library could not have the
// memory it asked for (it may then leave a sheet out and still say it read the workbook).
int readWorkbook(const char* path) {
    const bool filled = heapFilled();
    FrameWriter out;
    out.begin();
    const void* handle = nullptr;
    errno = 0;
    const int opened = freexl_open(path, &handle);
    if (errno == ENOMEM) {
        if (handle) freexl_close(handle);
        return kOutOfMemory;
    }
    if (opened != FREEXL_OK) {
        // The library's handle must be closed even when opening failed.
        if (handle) freexl_close(handle);
        out.frame('F', "w");  // no workbook that can be read
    } else {
        unsigned int password = 0;
        if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
            password == FREEXL_BIFF_OBFUSCATED) {
            out.frame('F', "p");  // protected by a password
        } else {
            unsigned int count = 0;
            if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
            for (unsigned int i = 0; i < count && i <= 0xffff && out.ok(); ++i)
                writeSheet(out, handle, static_cast<unsigned short>(i), filled);
        }
        freexl_close(handle);
        if (errno == ENOMEM) return kOutOfMemory;
    }
    out.frame('Z', {});
    out.flush();
    if (!out.ok() || std::fflush(stdout) != 0) return 3;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: brenit-readxls <workbook.xls>\n", stderr);
        return 2;
    }
    try {
        return readWorkbook(argv[1]);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}
