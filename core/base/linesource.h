#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// The line source every file reader reads its file through: Windows-1252 text, lines ending in
// LF, CRLF or a CR alone, a UTF-8 byte order mark at the start passed over, each line split at a
// separator byte, with a cap on the length of a line and control bytes found in the same pass. It
// holds one read chunk and at most one line, whatever the file holds, so a file of any size or
// shape costs the same memory.
namespace core {

#ifdef Q_OS_UNIX
// What a path is when stat() or fstat() gives this mode and it is not a regular file, for a
// message ("a folder", "a pipe", "a device", "not a regular file"); empty for a regular file.
QString notRegularFile(unsigned mode);
#endif

// Windows-1252 bytes as text.
QString decodeText(QByteArrayView bytes);
// A byte no text line holds: below 0x20 (a tab excepted where it is data), DEL, or one of the five
// bytes Windows-1252 leaves unassigned (decoded, they are C1 control characters).
bool isControlByte(unsigned char byte, bool tabIsData);
// The same for a character of a text held as Unicode (typed into a box or a grid, or read from a
// workbook): below U+0020 (a tab excepted where it is data), DEL, or a C1 control (U+0080 to
// U+009F, what the bytes Windows-1252 leaves unassigned decode to).
bool isControlCharacter(char16_t ch, bool tabIsData);
// Where the text's first control character (isControlCharacter) stands, or -1.
qsizetype firstControlCharacter(QStringView text, bool tabIsData = false);
// The bytes without the blanks at both ends (only blanks: a tab is data).
QByteArrayView trimBlanks(QByteArrayView bytes);

// How a reader wants its file read.
struct LineFormat {
    // What a last line without its line end means.
    enum class LastLine {
        // The file may still be written (a terminal appends to it during the day): the line is
        // not given and waits for the next import; unfinishedLine() tells it is there.
        Waits,
        // The file is complete when imported: the line is given like any other, and
        // Line::endMissing() tells the reader it had no end.
        Read,
    };

    // What the file is, for messages ("trade file"); empty: the file is named by its path alone.
    QString kind = QStringLiteral("file");
    // Who writes the file, for the refusal of a folder, pipe or device ("the terminal").
    QString writer = QStringLiteral("an import");
    char separator = ',';
    // The fields whose positions are kept; a line may hold more (fieldCount() counts them all).
    int fields = 64;
    // The longest line given (its line end not counted); a longer one is given as too long,
    // without its bytes, and read past without being held.
    qsizetype maxLength = 64 * 1024;
    // A tab is data in most files; where it is not, it is a control byte like any other.
    bool tabIsData = true;
    LastLine lastLine = LastLine::Waits;
    // The bytes read at once: the source holds at most one chunk and one line.
    qsizetype chunk = 4 << 20;
};

// One line of a file as read: its bytes split at the separators, nothing decoded yet. Valid
// until the source reads the next line.
class TextLine {
public:
    // Line number in the file, from 1.
    qint64 number() const { return number_; }
    // Separators + 1: a blank line has one (empty) field. 0 for a line that is too long.
    int fieldCount() const { return fieldCount_; }
    // Empty, or nothing but blanks.
    bool isBlank() const {
        return !tooLong_ && fieldCount_ == 1 && controlField_ == 0 && trimBlanks(bytes_).isEmpty();
    }
    // Longer than the format's maxLength: nothing of it is held but its first bytes (head()).
    bool isTooLong() const { return tooLong_; }
    // A line too long: its first kHeadLength bytes as written, for a message; empty otherwise.
    QByteArrayView head() const { return tooLong_ ? QByteArrayView(head_) : QByteArrayView(); }
    static constexpr qsizetype kHeadLength = 200;
    // The last line of a complete file, read without its line end (LineFormat::LastLine::Read).
    bool endMissing() const { return endMissing_; }
    // The field holding the first control byte of the line (isControlByte(): a byte below 0x20
    // other than TAB where a tab is data, DEL, or a byte Windows-1252 leaves unassigned), 0 when
    // there is none; and that byte.
    int controlField() const { return controlField_; }
    int controlByte() const { return controlByte_; }
    // The field's bytes as written; empty when the line has fewer fields, or the field lies
    // past the format's kept fields.
    QByteArrayView raw(int field) const;
    // The field without blanks at both ends.
    QByteArrayView trimmed(int field) const { return trimBlanks(raw(field)); }
    // The trimmed field decoded.
    QString text(int field) const { return decodeText(trimmed(field)); }
    // The whole line as written, and decoded (for messages: cut it with shownField()).
    QByteArrayView bytes() const { return bytes_; }
    QString wholeLine() const { return decodeText(bytes_); }

private:
    friend class LineSource;
    QByteArrayView bytes_;
    qint64 number_ = 0;
    int fieldCount_ = 0;
    int keptFields_ = 0;
    bool tooLong_ = false;
    bool endMissing_ = false;
    int controlField_ = 0;
    int controlByte_ = 0;
    QByteArray head_;
    // Start of each kept field, and one past the end of the last of them.
    std::vector<qsizetype> starts_;
};

// Reads a file line by line with a buffer of its own.
class LineSource {
public:
    // The file at the path. It must be a regular file: a folder, a pipe or a device is refused
    // by open(), which never waits for a writer.
    LineSource(const QString& path, LineFormat format);
    // The bytes of a device the caller keeps open and alive while the source reads (a QBuffer
    // over a file's contents).
    LineSource(QIODevice& device, LineFormat format);
    // Bytes in memory the caller keeps alive while the source reads (a file's contents read
    // whole): read where they stand, without a copy.
    LineSource(QByteArrayView bytes, LineFormat format);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    // False when the file cannot be opened or is no regular file; errorString() tells why.
    bool open();
    // The next line; false at the end of the file or on a read error (errorString() is then
    // not empty). The line stays valid until the next call.
    bool next();
    const TextLine& line() const { return line_; }
    QString errorString() const { return error_; }
    // Once next() has returned false: true when the file ends in a line without its line end
    // that waits for the next import (LineFormat::LastLine::Waits).
    bool unfinishedLine() const { return unfinished_; }
    // The most bytes the source held at once.
    qsizetype peakBufferSize() const { return peak_; }
    const LineFormat& format() const { return format_; }

private:
    bool fill();
    qint64 bytesLeft() const;
    bool scanLine();
    bool skipLongLine();
    bool takeLast();
    void give(qsizetype length, bool tooLong);
    // The file as messages name it: "the trade file PATH", or PATH alone.
    QString named() const;

    LineFormat format_;
    std::unique_ptr<QFile> file_;
    QIODevice* device_ = nullptr;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype peak_ = 0;
    bool eof_ = false;
    bool afterCr_ = false;   // the last line ended with a CR: an LF right after it belongs to it
    bool skipping_ = false;  // inside a line longer than the cap
    bool unfinished_ = false;
    bool startSeen_ = false;  // the file's first bytes looked at for a byte order mark
    qint64 lineNumber_ = 0;
    int count_ = 1;
    int controlField_ = 0;
    int controlByte_ = 0;
    QByteArray head_;  // the first bytes of a line too long, until it is given
    TextLine line_;
    QString error_;
};

}  // namespace core
