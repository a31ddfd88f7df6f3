#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/bufferpool.h"
#include "core/base/chunkedvector.h"
#include "core/base/packedtexts.h"

namespace {

constexpr std::size_t kKiB = 1024;

// A buffer handed back is taken again by a request of the same rounded size (a multiple of
// 64 KiB), and not by one of another size; the bytes kept count it while it is kept.
TEST(BufferPool, ABufferHandedBackServesTheNextRequestOfItsSize) {
    const struct {
        std::size_t given;
        std::size_t keptAs;  // its rounded size
        std::size_t taken;
        bool same;
    } cases[] = {
        {64 * kKiB, 64 * kKiB, 64 * kKiB, true},         {64 * kKiB + 1, 128 * kKiB, 128 * kKiB, true},
        {100 * kKiB, 128 * kKiB, 70 * kKiB, true},       {192 * kKiB, 192 * kKiB, 128 * kKiB, false},
        {128 * kKiB, 128 * kKiB, 128 * kKiB + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.given) + " then " + std::to_string(c.taken));
        void* const given = core::bufferpool::take(c.given);
        const std::size_t keptAtStart = core::bufferpool::keptBytes();
        ASSERT_LE(keptAtStart + c.given + 64 * kKiB, core::bufferpool::kKeptAtMost);
        core::bufferpool::give(given, c.given);
        EXPECT_EQ(core::bufferpool::keptBytes(), keptAtStart + c.keptAs);
        void* const taken = core::bufferpool::take(c.taken);
        EXPECT_EQ(taken == given, c.same);
        if (c.same) {
            EXPECT_EQ(core::bufferpool::keptBytes(), keptAtStart);
        }
        // Written to its end: a buffer is as large as asked for.
        static_cast<char*>(taken)[c.taken - 1] = 'x';
        core::bufferpool::give(taken, c.taken);
        if (!c.same) {
            void* const again = core::bufferpool::take(c.given);
            EXPECT_EQ(again, given);
            core::bufferpool::give(again, c.given);
        }
    }
}

// No more than the pool's bound is kept: what would pass it is freed.
TEST(BufferPool, KeepsNoMoreThanItsBound) {
    constexpr std::size_t kSize = std::size_t(1024) * kKiB;
    const std::size_t keptAtStart = core::bufferpool::keptBytes();
    std::vector<void*> buffers;
    for (std::size_t i = 0; i < core::bufferpool::kKeptAtMost / kSize + 3; ++i)
        buffers.push_back(core::bufferpool::take(kSize));
    for (void* b : buffers) core::bufferpool::give(b, kSize);
    EXPECT_LE(core::bufferpool::keptBytes(), core::bufferpool::kKeptAtMost);
    EXPECT_GT(core::bufferpool::keptBytes() + kSize, core::bufferpool::kKeptAtMost);
    // Taken out and freed again, so that the pool has room for what runs after.
    for (std::size_t i = 0; i < buffers.size(); ++i) ::operator delete(core::bufferpool::take(kSize));
    EXPECT_LE(core::bufferpool::keptBytes(), keptAtStart);
}

// Containers on the pooled allocator hold what they are given, and one made after another is
// dropped takes that one's buffers back instead of fresh memory, old bytes overwritten.
TEST(BufferPool, AContainerMadeAgainTakesTheBuffersOfTheOneDropped) {
    using Cells = core::ChunkedVector<std::uint32_t, 65536, core::PooledAllocator<std::uint32_t>>;
    using Texts = core::BasicPackedTexts<core::PooledAllocator<char>>;
    constexpr std::uint32_t kCount = 200000;
    std::size_t keptWhenDropped = 0;
    for (const std::uint32_t offset : {0u, 7u}) {
        SCOPED_TRACE(offset);
        std::size_t keptWhileHeld = 0;
        {
            Cells cells;
            Texts texts;
            for (std::uint32_t i = 0; i < kCount; ++i) {
                cells.push_back(i * 3 + offset);
                texts.add(std::to_string(i + offset));
            }
            if (offset != 0) {
                EXPECT_LT(core::bufferpool::keptBytes(), keptWhenDropped);
            }
            ASSERT_EQ(cells.size(), kCount);
            ASSERT_EQ(texts.size(), kCount);
            for (const std::uint32_t i : {0u, 1u, 65535u, 65536u, 131073u, kCount - 1}) {
                SCOPED_TRACE(i);
                EXPECT_EQ(cells[i], i * 3 + offset);
                EXPECT_EQ(texts.view(i), std::to_string(i + offset));
            }
            keptWhileHeld = core::bufferpool::keptBytes();
        }
        keptWhenDropped = core::bufferpool::keptBytes();
        EXPECT_GT(keptWhenDropped, keptWhileHeld);
    }
}

}  // namespace
