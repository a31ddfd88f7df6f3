// fake-readxls <how>: stands in for the workbook reading program in the tests of the child
// reading, misbehaving as asked:
//   crash    aborts after the first bytes of its frames
//   flood    writes without end
//   hang     writes nothing and never ends
//   fail     writes a whole workbook of no sheets, then ends with status 1
//   garbled  writes bytes that are no frames and ends with status 0
//   empty    writes a whole workbook of no sheets and ends with status 0
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// "XLC1" and the end frame: a workbook without sheets.
const char kNoSheets[] = {'X', 'L', 'C', '1', 'Z', 0, 0, 0, 0};

void put(const char* bytes, std::size_t size) {
    std::fwrite(bytes, 1, size, stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string how = argc == 2 ? argv[1] : "";
    if (how == "crash") {
        put(kNoSheets, 4);
        std::abort();
    }
    if (how == "flood") {
        const std::string block(64 * 1024, 'x');
        for (;;) put(block.data(), block.size());
    }
    if (how == "hang") {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (how == "fail") {
        put(kNoSheets, sizeof kNoSheets);
        return 1;
    }
    if (how == "garbled") {
        put("not frames", std::strlen("not frames"));
        return 0;
    }
    if (how == "empty") {
        put(kNoSheets, sizeof kNoSheets);
        return 0;
    }
    std::fputs("usage: fake-readxls crash|flood|hang|fail|garbled|empty\n", stderr);
    return 2;
}
