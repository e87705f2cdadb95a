#pragma once
// Keeps a property-list file in step with values held in memory, without making the caller wait:
//
// - noteChange() (from any thread) marks the file out of date and starts one write `delay`
//   seconds later; more changes in the meantime join that write.
// - A write takes a snapshot of the values (on the thread that owns the writer's event loop,
//   normally the main thread) and hands it to a serial queue, which encodes it and writes it
//   atomically (temporary file, flush, rename). Writes keep their order. A write that falls due
//   while the one before is still being written waits for it to end (the snapshot is never taken
//   while the previous one is held: the values they share would be copied).
// - synchronize() writes what is still unsaved now and waits for it (used at quit).
// - The snapshot function must answer a property-list value; it is called only on the thread that
//   calls synchronize() or on the writer's own thread (the one that made it).
// - An XML writer whose values have no XML form (text with a NUL or a lone surrogate, a date
//   beyond the years XML dates spell) writes the binary form instead, with a log line, until the
//   values have one again: a single odd value never stops the saves.
// An empty path turns writing off (used when a bad file could not be kept aside and must not be
// overwritten).

#include "ZKPropertyList.h"

#include <QString>
#include <functional>
#include <memory>

class ZKPropertyListWriter {
public:
    using Snapshot = std::function<QVariant()>;

    ZKPropertyListWriter(const QString &path, double delaySeconds, ZKPropertyList::Format format,
                         Snapshot snapshot, const char *logClass);
    // Waits for queued writes; does not start a new one (owners call synchronize() while their
    // values still exist).
    ~ZKPropertyListWriter();
    ZKPropertyListWriter(const ZKPropertyListWriter &) = delete;
    ZKPropertyListWriter &operator=(const ZKPropertyListWriter &) = delete;

    void noteChange();
    bool synchronize();
    bool hasUnsavedChanges() const;

    QString path() const;
    void setPath(const QString &path);
    double delay() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
