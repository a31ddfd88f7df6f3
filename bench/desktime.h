#pragma once

// What the benchmarks that drive windows share: running the events for a while, the longest the
// window's event loop went without turning while something ran, and a user's click on a grid's
// header.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "core/ui/gridview.h"

namespace benchsupport {

// Runs the events for `ms` milliseconds: what a window left queued (its columns fitted once a
// fill's events have run) is done within it.
inline void runEventsFor(int ms) {
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

// How long the event loop went without turning while `run` ran, in milliseconds: a 1 ms timer notes
// the longest gap between two of its turns, doing `onTurn` at each (scrolling a grid as a user
// would meanwhile).
inline double longestStallMs(const std::function<void()>& run, const std::function<void()>& onTurn = {}) {
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer turn;
    turn.setInterval(1);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
        if (onTurn) onTurn();
    });
    gap.start();
    turn.start();
    run();
    turn.stop();
    return static_cast<double>(longest) / 1e6;
}

// A user's click on a button or an option: the left button pressed and released over it.
inline void clickOn(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A user's click on a column's header: the column brought into view as a user scrolls to it, then
// pressed and released on the header. Qt selects the whole column on the press; the grid sorts on
// the release.
inline void clickHeader(ui::GridView& grid, int column) {
    grid.scrollTo(grid.grid()->index(0, column));
    QHeaderView* header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Runs the events until the grid's rows stand in the sort last asked for (at most 20 s), then 100
// ms more for what the new order set off. False when the order never came.
inline bool waitForSort(const ui::GridModel& grid) {
    for (int wait = 0; wait < 2000; ++wait) {
        if (grid.askedSortColumn() == grid.sortColumn() && grid.askedSortOrder() == grid.sortOrder()) {
            runEventsFor(100);
            return true;
        }
        runEventsFor(10);
    }
    return false;
}

}  // namespace benchsupport
