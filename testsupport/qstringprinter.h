#pragma once

#include <QString>
#include <ostream>

// Shows a QString in test output as its text in quotes ("NIFTY") instead of the bytes of its
// characters. gtest finds a PrintTo by argument-dependent lookup, so it stands in QString's own
// namespace, the global one.
//
// Every file of a test program sees it: the testsupport target force-includes this header.
// gtest prints a type through template code of which the linker keeps one copy per program, so
// a PrintTo that only some files saw could lose to the other files' plain printing.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
