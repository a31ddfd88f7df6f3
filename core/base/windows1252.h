#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// The exchange's files are Windows-1252 text, and so are the files written for the exchange's
// and the back office's programs. A table of our own rather than a QStringDecoder:
// a Qt built without ICU has no decoder for this code page, and a table decodes a field straight
// into a string (or a reused one) without a buffer per value.
namespace core::windows1252 {

// The characters of the bytes 0x80 to 0x9F; every other byte is the Latin-1 character of its
// value. The five bytes the code page leaves unassigned keep their C1 control value, as Windows'
// own conversion makes them (the line source refuses them as control bytes: see isUnassigned()).
inline constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 0x81, 0x8D, 0x8F, 0x90 and 0x9D: bytes the code page gives no character. No text written in it
// holds one; a file that does is damaged or written in another encoding.
inline bool isUnassigned(unsigned char byte) {
    constexpr unsigned kUnassigned = 1u << (0x81 - 0x81) | 1u << (0x8D - 0x81) | 1u << (0x8F - 0x81) |
                                     1u << (0x90 - 0x81) | 1u << (0x9D - 0x81);
    return byte >= 0x81 && byte <= 0x9D && ((kUnassigned >> (byte - 0x81)) & 1u) != 0;
}

inline char16_t character(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

// The bytes decoded into `out`, whose memory is reused from value to value.
inline void decodeInto(std::string_view bytes, QString& out) {
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* to = out.data();
    for (const char c : bytes) *to++ = QChar(character(c));
}

// The bytes as UTF-8 text into `out`, whose memory is reused from value to value: the same text
// as decodeInto() gives, for a caller that writes UTF-8 (a bulk load). ASCII is copied as it is.
inline void decodeUtf8Into(std::string_view bytes, std::string& out) {
    out.clear();
    for (const char c : bytes) {
        const char16_t ch = character(c);
        if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else if (ch < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
            out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        }
    }
}

// The byte of a character, or '?' for a character the code page lacks (as Windows' own
// conversion writes it).
inline char byteOf(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch < 0x100)) return static_cast<char>(ch);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch) return static_cast<char>(0x80 + i);
    return '?';
}

// The text as Windows-1252 bytes, appended to `out`.
inline void encodeInto(QStringView text, QByteArray& out) {
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    for (const QChar c : text) *to++ = byteOf(c.unicode());
}

// UTF-8 text (as a database reads it) as Windows-1252 bytes, appended to `out`: the same bytes
// as encodeInto() of its characters; ASCII, the usual text, is copied as it is.
inline void encodeUtf8Into(std::string_view utf8, std::string& out) {
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) {
            QByteArray bytes;
            encodeInto(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), bytes);
            out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            return;
        }
    out.append(utf8);
}

inline QString decode(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* to = text.data();
    for (const char c : bytes) *to++ = QChar(character(c));
    return text;
}

}  // namespace core::windows1252
