#pragma once
// Shared by the benchmarks of lists: scrolling a view page after page and timing each repaint.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <vector>

// Repaints `pages` pages from page `from` on; answers the time of each, in milliseconds.
inline std::vector<double> scrollPages(QAbstractItemView *view, int from, int pages)
{
    std::vector<double> times;
    QScrollBar *bar = view->verticalScrollBar();
    const int page = view->viewport()->height();
    for (int p = from; p < from + pages; ++p) {
        bar->setValue(std::min(bar->maximum(), p * page));
        QCoreApplication::processEvents();   // the scroll's own layout work, outside the paint
        QElapsedTimer t;
        t.start();
        view->viewport()->repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return times;
}
