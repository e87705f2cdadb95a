#pragma once
// A view's selection as another thread sees it: the hand-over listed on a thread of its own,
// as paths, beside what the view lists now on the main thread.

#include "ZKSelectionHandOver.h"

#include <QStringList>
#include <thread>

inline QStringList pathsOfDescs(const ZKFileDescList &descs)
{
    QStringList out;
    for (const ZKFileDescPtr &d : descs)
        out << (d ? d->path() : QString());
    return out;
}

inline QStringList takenOnAnotherThread(ZKSelectionHandOver handOver)
{
    ZKFileDescList descs;
    std::thread([&] { descs = handOver.descs(); }).join();
    return pathsOfDescs(descs);
}
