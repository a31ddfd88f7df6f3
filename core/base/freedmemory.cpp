#include "core/base/freedmemory.h"

#include <malloc.h>

#include <climits>

namespace core {

void keepFreedMemory() {
    // No block is mapped apart from the heap (a thread's heap maps a block of more than its own
    // 64 MiB all the same), and no free memory at the heap's top is handed back short of 2 GiB.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace core
