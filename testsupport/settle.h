#pragma once

#include <QCoreApplication>

namespace testsupport {

// Lets the layouts take the requests a change has posted (each level posts the next).
inline void settle() {
    for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
}

}  // namespace testsupport
