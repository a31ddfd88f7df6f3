#pragma once

namespace core {

// Makes the program keep the memory it frees for its own later use instead of handing it back to
// the system. A whole refresh of a day of a million trades builds some hundreds of megabytes of
// working tables (the trade sums, the positions, the SPAN stage's rows) and frees them at its
// end, and the ordinary allocator gives such memory back: blocks of more than a few hundred
// kilobytes go straight back to the system, and the top of the heap too once enough of it is
// free. The next refresh then takes every page of it anew, and the first touch of a page fresh
// from the system costs a page fault; on the desk's virtual machines some 50 microseconds a
// 4 KiB page, which made a whole refresh about half as long again as with its memory kept.
// With this, every block comes from the heap and a freed one stays there for the next use.
// Called once, at the start of main(), before any other thread starts.
void keepFreedMemory();

}  // namespace core
