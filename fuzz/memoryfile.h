#pragma once

// The readers open their file by its path: each fuzz input is written into one file in memory,
// made once and named by its descriptor.
#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, 0)) {
        if (fd_ < 0) fail(QStringLiteral("memfd_create failed (errno %1)").arg(errno));
        path_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    }

    const QString& hold(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0) fail(QStringLiteral("ftruncate failed (errno %1)").arg(errno));
        std::size_t done = 0;
        while (done < size) {
            const ssize_t written = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (written <= 0) fail(QStringLiteral("pwrite failed (errno %1)").arg(errno));
            done += static_cast<std::size_t>(written);
        }
        return path_;
    }

private:
    [[noreturn]] static void fail(const QString& message) {
        std::fprintf(stderr, "memory file: %s\n", qPrintable(message));
        std::abort();
    }

    int fd_;
    QString path_;
};

}  // namespace fuzz
