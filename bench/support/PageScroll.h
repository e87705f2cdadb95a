#pragma once
// Shared by the benchmarks of lists: scrolling a view page after page and timing the first paint of
// each page.

#include "BenchStats.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <vector>

// Shows `pages` pages from page `from` on and answers, for each, the time from the scroll to the
// end of the paint that shows the new page (milliseconds): the scroll's own work and the first
// paint of rows never painted before, as a person scrolling waits for them. What the event loop
// does afterwards (the update the scroll posted, already painted) is not timed.
inline std::vector<double> scrollPages(QAbstractScrollArea *view, int from, int pages)
{
    std::vector<double> times;
    QScrollBar *bar = view->verticalScrollBar();
    const int page = view->viewport()->height();
    QCoreApplication::processEvents();   // nothing left over from before is timed
    for (int p = from; p < from + pages; ++p) {
        QElapsedTimer t;
        t.start();
        bar->setValue(std::min(bar->maximum(), p * page));
        view->viewport()->repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    return times;
}

