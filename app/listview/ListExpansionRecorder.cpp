/*
 * Gathers expansions and collapses in two maps keyed by the parent folder, then passes them to the
 * shared store. The first record of a batch starts the timer and later ones only append; saveNow,
 * run by the timer or called directly, empties both maps for the next batch.
 */
#include "ListExpansionRecorder.h"

#include "ZKDirectoryAttributesStore.h"

void ListExpansionRecorder::record(const ZKFileDescPtr &item, const ZKFileDescPtr &parentDirectory, bool expand)
{
    if (!item || !parentDirectory)
        return;
    if (!m_pending) {
        m_pending = true;
        m_save = ZKPerform::afterDelay(m_context, kSaveDelay, [this] { saveNow(); });
    }
    (expand ? m_add : m_remove)[parentDirectory->dictionaryKey()].append(ZKFileRep::rep(item));
}

bool ListExpansionRecorder::touchesFolder(const ZKFileDescPtr &folder) const
{
    // Without a folder to compare, the answer is yes even if no batch waits.
    if (!folder || folder->isComputer())
        return true;
    const QString key = folder->dictionaryKey();
    // The closing slash keeps siblings apart: for "/a/b", "/a/b/c" matches but "/a/bc" does not.
    const QString below = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    auto touches = [&](const QHash<QString, QList<ZKFileRep>> &batch) {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            // Keys of undecodable paths do not nest by prefix: taken as touching.
            if (it.key() == key || it.key().startsWith(below) || it.key().startsWith(QLatin1String("raw:")))
                return true;
        return false;
    };
    return touches(m_add) || touches(m_remove);
}

void ListExpansionRecorder::saveNow()
{
    // After an early save, the old timer must not cut the next batch short.
    m_save.cancel();
    // Additions first: a folder expanded and collapsed again within one batch ends up not stored.
    auto &store = ZKDirectoryAttributesStore::sharedInstance();
    for (auto it = m_add.cbegin(); it != m_add.cend(); ++it)
        store.addListViewExpandedFileReps(it.value(), it.key(), m_browserID);
    for (auto it = m_remove.cbegin(); it != m_remove.cend(); ++it)
        store.removeListViewExpandedFileReps(it.value(), it.key(), m_browserID);
    m_add.clear();
    m_remove.clear();
    m_pending = false;
}
