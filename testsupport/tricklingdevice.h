#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <algorithm>
#include <cstring>
#include <utility>

namespace testsupport {

// Hands out its bytes a few at a time, as a file that a program is still writing, a pipe or a
// slow disk may: a read takes the next of `steps` bytes (cycling through them), so a line end,
// even between its CR and LF, or an XML token falls between two reads.
class TricklingDevice final : public QIODevice {
public:
    explicit TricklingDevice(QByteArray bytes, QList<qint64> steps = {1, 2, 3})
        : bytes_(std::move(bytes)), steps_(std::move(steps)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 step = steps_.isEmpty() ? maxSize : steps_[reads_++ % steps_.size()];
        const qint64 n = std::min({maxSize, step, qint64(bytes_.size()) - pos_});
        if (n > 0) std::memcpy(data, bytes_.constData() + pos_, static_cast<std::size_t>(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    QList<qint64> steps_;
    qint64 pos_ = 0;
    qint64 reads_ = 0;
};

}  // namespace testsupport
