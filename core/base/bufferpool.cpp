#include "core/base/bufferpool.h"

#include <mutex>
#include <utility>
#include <vector>

namespace core::bufferpool {

namespace {

std::size_t rounded(std::size_t bytes) {
    return (bytes + kSmallest - 1) / kSmallest * kSmallest;
}

struct Pool {
    std::mutex lock;
    std::vector<std::pair<std::size_t, void*>> kept;  // a buffer's rounded size and the buffer
    std::size_t bytes = 0;
};

// Never destroyed: a read dropped while the program ends still hands its buffers back.
Pool& pool() {
    static Pool* const made = new Pool;
    return *made;
}

}  // namespace

void* take(std::size_t bytes) {
    const std::size_t size = rounded(bytes);
    Pool& p = pool();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        for (std::size_t i = p.kept.size(); i-- > 0;) {
            if (p.kept[i].first != size) continue;
            void* const buffer = p.kept[i].second;
            p.kept[i] = p.kept.back();
            p.kept.pop_back();
            p.bytes -= size;
            return buffer;
        }
    }
    return ::operator new(size);
}

void give(void* buffer, std::size_t bytes) noexcept {
    if (buffer == nullptr) return;
    const std::size_t size = rounded(bytes);
    Pool& p = pool();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        if (p.bytes + size <= kKeptAtMost) {
            try {
                p.kept.emplace_back(size, buffer);
                p.bytes += size;
                return;
            } catch (...) {
                // No room to note it: freed below.
            }
        }
    }
    ::operator delete(buffer);
}

std::size_t keptBytes() {
    Pool& p = pool();
    const std::lock_guard<std::mutex> hold(p.lock);
    return p.bytes;
}

}  // namespace core::bufferpool
