#include "core/base/linesource.h"

#include <QFileInfo>

#include "core/base/windows1252.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace core {

namespace {

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

#ifndef Q_OS_UNIX
// What a file that is not a regular file is, for the message; empty for a regular file.
QString notRegular(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("a folder");
    return info.isFile() ? QString() : QStringLiteral("not a regular file");
}
#endif

}  // namespace

#ifdef Q_OS_UNIX
QString notRegularFile(unsigned mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}
#endif

QString decodeText(QByteArrayView bytes) {
    if (isAscii(bytes)) return QString::fromLatin1(bytes);
    return windows1252::decode(bytes);
}

bool isControlByte(unsigned char byte, bool tabIsData) {
    if (byte < 0x20) return byte != '\t' || !tabIsData;
    return byte == 0x7F || windows1252::isUnassigned(byte);
}

bool isControlCharacter(char16_t ch, bool tabIsData) {
    if (ch < 0x20) return ch != u'\t' || !tabIsData;
    return ch == 0x7F || (ch >= 0x80 && ch <= 0x9F);
}

qsizetype firstControlCharacter(QStringView text, bool tabIsData) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isControlCharacter(text[i].unicode(), tabIsData)) return i;
    return -1;
}

QByteArrayView trimBlanks(QByteArrayView bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && bytes[begin] == ' ') ++begin;
    while (end > begin && bytes[end - 1] == ' ') --end;
    return bytes.sliced(begin, end - begin);
}

// ------------------------------------------------------------------------------------ TextLine

QByteArrayView TextLine::raw(int field) const {
    if (field < 1 || field > keptFields_ || field > fieldCount_) return {};
    const qsizetype begin = starts_[static_cast<std::size_t>(field - 1)];
    // The separator after it, or the end + 1.
    const qsizetype end = starts_[static_cast<std::size_t>(field)] - 1;
    return bytes_.sliced(begin, end - begin);
}

// ---------------------------------------------------------------------------------- LineSource

LineSource::LineSource(const QString& path, LineFormat format)
    : format_(std::move(format)), file_(std::make_unique<QFile>(path)), device_(file_.get()) {
    line_.keptFields_ = qMax(format_.fields, 1);
    line_.starts_.assign(static_cast<std::size_t>(line_.keptFields_) + 1, 0);
}

LineSource::LineSource(QIODevice& device, LineFormat format) : format_(std::move(format)), device_(&device) {
    line_.keptFields_ = qMax(format_.fields, 1);
    line_.starts_.assign(static_cast<std::size_t>(line_.keptFields_) + 1, 0);
}

LineSource::LineSource(QByteArrayView bytes, LineFormat format)
    : format_(std::move(format)), buffer_(QByteArray::fromRawData(bytes.data(), bytes.size())), eof_(true) {
    line_.keptFields_ = qMax(format_.fields, 1);
    line_.starts_.assign(static_cast<std::size_t>(line_.keptFields_) + 1, 0);
}

LineSource::~LineSource() = default;

bool LineSource::open() {
    // Bytes in memory: all there is, already at hand.
    if (device_ == nullptr) return true;
    if (!file_) {
        if (!device_->isOpen() || !device_->isReadable()) {
            error_ = QStringLiteral("Cannot read %1: %2").arg(named(), device_->errorString());
            return false;
        }
    } else {
        const QString path = file_->fileName();
        const auto refuse = [&](const QString& what) {
            QString text = QStringLiteral("%1 is %2, not a file %3 writes: it cannot be imported.")
                               .arg(named(), what, format_.writer);
            text[0] = text[0].toUpper();
            error_ = text;
            return false;
        };
#ifdef Q_OS_UNIX
        // Opened without waiting (a pipe would wait for a writer) and checked on the open
        // handle, so a path swapped for a pipe after a check still cannot hold the import.
        const QByteArray name = QFile::encodeName(path);
        struct stat status {};
        if (::stat(name.constData(), &status) == 0 && !notRegularFile(status.st_mode).isEmpty())
            return refuse(notRegularFile(status.st_mode));
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error_ = QStringLiteral("Cannot open %1: %2").arg(named(), qt_error_string(errno));
            return false;
        }
        if (::fstat(fd, &status) != 0 || !notRegularFile(status.st_mode).isEmpty()) {
            const QString what = notRegularFile(status.st_mode);
            ::close(fd);
            return refuse(what.isEmpty() ? QStringLiteral("not a regular file") : what);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!file_->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            error_ = QStringLiteral("Cannot open %1: %2").arg(named(), file_->errorString());
            return false;
        }
#else
        const QFileInfo info(path);
        if (info.exists() && !notRegular(info).isEmpty()) return refuse(notRegular(info));
        if (!file_->open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("Cannot open %1: %2").arg(named(), file_->errorString());
            return false;
        }
#endif
    }
    buffer_.reserve(qMin<qint64>(format_.chunk, bytesLeft()) + 1);
    return true;
}

qint64 LineSource::bytesLeft() const {
    // A file of known size is read in pieces no larger than what is left of it (and one byte
    // more, to see the end at once), so a small file never costs a whole chunk.
    if (device_->isSequential()) return format_.chunk;
    return qMax<qint64>(device_->size() - device_->pos(), 0) + 1;
}

bool LineSource::fill() {
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype old = buffer_.size();
    const qsizetype chunk =
        static_cast<qsizetype>(qMin<qint64>(qMax<qsizetype>(format_.chunk, 4096), bytesLeft()));
    buffer_.resize(old + chunk);
    peak_ = qMax(peak_, buffer_.size());
    const qint64 read = device_->read(buffer_.data() + old, chunk);
    if (read < 0) {
        buffer_.resize(old);
        error_ = QStringLiteral("Cannot read %1: %2").arg(named(), device_->errorString());
        return false;
    }
    buffer_.resize(old + static_cast<qsizetype>(read));
    if (read == 0) eof_ = true;
    return true;
}

bool LineSource::next() {
    for (;;) {
        if (!startSeen_) {
            // A file saved as UTF-8 by a spreadsheet or an editor may begin with a byte order
            // mark: it is no part of the first field.
            static constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");
            const QByteArrayView start = QByteArrayView(buffer_).sliced(pos_);
            if (start.size() < kByteOrderMark.size() && !eof_ &&
                start == kByteOrderMark.first(start.size())) {
                if (!fill()) return false;
                continue;
            }
            if (start.startsWith(kByteOrderMark)) pos_ += kByteOrderMark.size();
            startSeen_ = true;
        }
        if (afterCr_ && pos_ < buffer_.size()) {
            // CRLF: the CR ended the line.
            if (buffer_[pos_] == '\n') ++pos_;
            afterCr_ = false;
        }
        // A line found too long is read past at once, so the buffer never holds more of it.
        if (!skipping_ && scanLine()) return true;
        if (skipping_ && skipLongLine()) return true;
        if (eof_) {
            if (skipping_ || pos_ < buffer_.size()) {
                if (format_.lastLine == LineFormat::LastLine::Read) return takeLast();
                unfinished_ = true;
            }
            return false;
        }
        if (!fill()) return false;
    }
}

// The line at pos_ when its end is in the buffer: split at its separators and checked for
// control bytes in the same pass. A line without an end within the cap is too long.
bool LineSource::scanLine() {
    const qsizetype available = buffer_.size() - pos_;
    if (available <= 0) return false;
    const qsizetype maxLength = format_.maxLength;
    const qsizetype limit = qMin(available, maxLength + 1);
    const auto* begin = reinterpret_cast<const unsigned char*>(buffer_.constData() + pos_);
    const int kept = line_.keptFields_;
    const auto separator = static_cast<unsigned char>(format_.separator);
    const bool tabIsData = format_.tabIsData;
    qsizetype* starts = line_.starts_.data();
    int count = 1;
    int controlField = 0;
    int controlByte = 0;
    starts[0] = 0;
    // A byte that may be a separator, a line end or a control byte. True at the line end.
    const auto special = [&](qsizetype at) {
        const unsigned char c = begin[at];
        if (c == separator) {
            if (count <= kept) starts[count] = at + 1;
            ++count;
        } else if (c == '\n' || c == '\r') {
            return true;
        } else if (controlField == 0 && isControlByte(c, tabIsData)) {
            controlField = count;
            controlByte = c;
        }
        return false;
    };
    // Digits, letters and most punctuation (0x2D to 0x7E) are passed over unless they are the
    // separator.
    const auto ordinary = [&](unsigned char c) {
        return static_cast<unsigned char>(c - 0x2D) <= 0x7E - 0x2D && c != separator;
    };
    qsizetype at = 0;
    bool ended = false;
#ifdef __SSE2__
    // Sixteen bytes at a time: most of a line is digits and letters, and only the special bytes
    // are looked at one by one.
    const __m128i below = _mm_set1_epi8(0x2D);
    const __m128i above = _mm_set1_epi8(0x7E);
    const __m128i sep = _mm_set1_epi8(static_cast<char>(separator));
    while (at + 16 <= limit) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
        // Signed: the upper half is below 0x2D.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, below), _mm_cmpgt_epi8(bytes, above)),
                         _mm_cmpeq_epi8(bytes, sep))));
        for (; mask != 0 && !ended; mask &= mask - 1) {
            const qsizetype i = at + __builtin_ctz(mask);
            if (special(i)) {
                at = i;
                ended = true;
            }
        }
        if (ended) break;
        at += 16;
    }
#endif
    for (; !ended && at < limit; ++at) {
        if (ordinary(begin[at])) continue;
        if (special(at)) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        // No line end yet: more bytes to read, or a line too long to hold.
        if (available > maxLength) {
            skipping_ = true;
            head_ = QByteArray(buffer_.constData() + pos_, qMin(limit, TextLine::kHeadLength));
            pos_ += limit;
        } else if (eof_ && format_.lastLine == LineFormat::LastLine::Read) {
            // The last line of a complete file: it ends with the file.
            controlField_ = controlField;
            controlByte_ = controlByte;
            count_ = count;
        }
        return false;
    }
    count_ = count;
    controlField_ = controlField;
    controlByte_ = controlByte;
    afterCr_ = begin[at] == '\r';
    give(at, false);
    pos_ += at + 1;
    return true;
}

// Past the rest of a line too long to hold, to its end; the line then counts as read.
bool LineSource::skipLongLine() {
    const char* data = buffer_.constData();
    for (qsizetype at = pos_; at < buffer_.size(); ++at) {
        if (data[at] != '\n' && data[at] != '\r') continue;
        afterCr_ = data[at] == '\r';
        pos_ = at + 1;
        skipping_ = false;
        give(0, true);
        return true;
    }
    pos_ = buffer_.size();
    return false;
}

// The last line of a complete file, without its line end.
bool LineSource::takeLast() {
    const bool tooLong = skipping_;
    skipping_ = false;
    if (!tooLong)
        give(buffer_.size() - pos_, false);
    else
        give(0, true);
    line_.endMissing_ = true;
    pos_ = buffer_.size();
    return true;
}

void LineSource::give(qsizetype length, bool tooLong) {
    line_.number_ = ++lineNumber_;
    line_.tooLong_ = tooLong;
    line_.endMissing_ = false;
    line_.head_.clear();
    if (tooLong) {
        line_.head_.swap(head_);
        line_.bytes_ = QByteArrayView();
        line_.fieldCount_ = 0;
        line_.controlField_ = 0;
        line_.controlByte_ = 0;
        return;
    }
    line_.bytes_ = QByteArrayView(buffer_.constData() + pos_, length);
    line_.fieldCount_ = count_;
    line_.controlField_ = controlField_;
    line_.controlByte_ = controlByte_;
    // The field after the last separator ends with the line.
    if (count_ <= line_.keptFields_) line_.starts_[static_cast<std::size_t>(count_)] = length + 1;
}

QString LineSource::named() const {
    const QString path = file_ ? file_->fileName() : QString();
    if (format_.kind.isEmpty()) return path.isEmpty() ? QStringLiteral("the data") : path;
    return path.isEmpty() ? QStringLiteral("the ") + format_.kind
                          : QStringLiteral("the %1 %2").arg(format_.kind, path);
}

}  // namespace core
