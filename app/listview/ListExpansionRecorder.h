#pragma once
// The expansions and collapses the person makes in a list, remembered per folder and browser in
// the directory attributes store. They are written together kSaveDelay after the first of a batch
// (a burst of clicks is one write), or at once when a folder the batch touches is listed again
// (its rows take their expansions from the store).
//
// Owned by its ListViewController, whose browser the records are for. Main thread only.

#include "ZKFileDesc.h"
#include "ZKFileRep.h"
#include "ZKPerform.h"

#include <QHash>
#include <QList>
#include <QString>

class QObject;

class ListExpansionRecorder {
public:
    // Expansions and collapses are written together this long after the first of a batch (seconds).
    static constexpr double kSaveDelay = 0.5;

    // `context`: the owner the delayed write dies with.
    ListExpansionRecorder(QObject *context, quint16 browserID) : m_context(context), m_browserID(browserID) {}

    // Records that the item in the folder was expanded or collapsed.
    void record(const ZKFileDescPtr &item, const ZKFileDescPtr &parentDirectory, bool expand);
    // Whether a batch waits to be written.
    bool isPending() const { return m_pending; }
    // Whether the waiting batch records expansions in the folder or below it.
    bool touchesFolder(const ZKFileDescPtr &folder) const;
    // Writes the waiting batch now.
    void saveNow();

private:
    QObject *m_context;
    quint16 m_browserID;
    QHash<QString, QList<ZKFileRep>> m_add, m_remove;
    bool m_pending = false;
    ZKPerformHandle m_save;
};
