#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>

#include "core/base/freedmemory.h"
#include "core/base/sanitizers.h"

namespace {

// A block larger than the allocator ever maps apart on its own (32 MiB at most) comes from the
// heap, and once freed it stays the program's: the heap keeps its size and holds the block free.
TEST(FreedMemoryTest, ALargeBlockFreedStaysWithTheProgram) {
#ifdef BRENIT_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's allocator keeps no heap of the system allocator's";
#endif
    core::keepFreedMemory();
    constexpr std::size_t kBlock = std::size_t(48) << 20;
    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblkhd, before.hblkhd) << "not mapped apart from the heap";
    // The heap's bytes in use grow by the block, whatever it held free before (other tests of the
    // program may have left free room in it).
    EXPECT_GE(held.uordblks, before.uordblks + kBlock);
    std::free(block);
    const struct mallinfo2 freed = mallinfo2();
    EXPECT_EQ(freed.arena, held.arena) << "the heap not handed back";
    EXPECT_GE(freed.fordblks, kBlock);
}

}  // namespace
