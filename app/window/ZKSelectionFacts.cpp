/*
 * Works out what commands need to know about a selection and keeps the answers for two model and
 * generation pairs. A small selection is answered within the call. For a large one facts() stores
 * an entry that is not ready and returns it, gather() later collects the descriptors on the main
 * thread, a worker examines them, and the result is posted back to the main thread, which fills
 * the entry and emits factsReady().
 */
#include "ZKSelectionFacts.h"

#include "Browser.h"
#include "BrowserModel.h"
#include "QOCompressManager.h"
#include "ZKFileDescArray.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

ZKSelectionFacts ZKSelectionFacts::of(const ZKFileDescList &descs)
{
    ZKSelectionFacts f;
    f.count = descs.size();
    f.unmodifiableSelected = containsUnmodifiableItem(descs, false, true);
    // Starts true only when there is something to test, so an empty selection does not pass as
    // wholly expandable.
    f.allExpandable = !descs.isEmpty();
    for (const ZKFileDescPtr &desc : descs) {
        const bool expandable = QOCompressManager::isExpandableFile(desc);
        f.anyExpandable = f.anyExpandable || expandable;
        f.allExpandable = f.allExpandable && expandable;
        // Once a folder is found no further alias is resolved, which can save disk access. An
        // alias that resolves to nothing does not count as a folder.
        if (!f.directorySelected) {
            const ZKFileDescPtr resolved = desc && desc->isAlias() ? desc->resolvedDesc() : desc;
            f.directorySelected = resolved && containsDirectory({resolved}, false);
        }
    }
    return f;
}

ZKSelectionFactsCache::ZKSelectionFactsCache(QObject *parent) : QObject(parent) {}

ZKSelectionFactsCache::~ZKSelectionFactsCache()
{
    *m_alive = false;
}

ZKSelectionFacts ZKSelectionFactsCache::facts(Browser *browser)
{
    BrowserModel *model = browser ? browser->browserModel() : nullptr;
    if (!model)
        return {};
    const quint64 generation = model->selectionGeneration();
    // An entry that is not ready matches too, so repeated validation does not start a second look
    // at the same selection.
    for (const Entry &e : m_entries)
        if (e.model == model && e.generation == generation)
            return e.facts;

    // The two entries are replaced in turn; a third selection pushes out the one computed longest
    // ago.
    Entry &entry = m_entries[m_next];
    m_next = (m_next + 1) % 2;
    entry.model = model;
    entry.generation = generation;
    ++m_computations;
    const qsizetype count = model->numItemsSelected();
    if (count <= kBackgroundThreshold) {
        entry.facts = ZKSelectionFacts::of(model->selectedDescs(false));
        return entry.facts;
    }
    entry.facts = ZKSelectionFacts{};
    entry.facts.ready = false;
    entry.facts.count = count;
    // Gathering a large selection's descriptors is itself long: it runs in a turn of its own after
    // this validation, and the look at them on a worker.
    QTimer::singleShot(0, this, [this, model = QPointer<BrowserModel>(model), generation] { gather(model, generation); });
    return entry.facts;
}

void ZKSelectionFactsCache::gather(BrowserModel *model, quint64 generation)
{
    // A selection changed meanwhile, or pushed out of the cache, is not looked at.
    const auto wanted = [&](const Entry &e) { return model && e.model == model && e.generation == generation; };
    if (!model || model->selectionGeneration() != generation || std::none_of(std::begin(m_entries), std::end(m_entries), wanted))
        return;
    QThreadPool::globalInstance()->start([this, alive = m_alive, model, generation, descs = model->selectedDescs(false)] {
        const ZKSelectionFacts facts = ZKSelectionFacts::of(descs);
        QMetaObject::invokeMethod(qApp, [this, alive, model, generation, facts] {
            // The flag is shared with the lambda and so outlives the cache. It must be tested
            // before any member is touched.
            if (!*alive)
                return;
            // The entry is looked up again because it may have been reused while the worker ran.
            // The model pointer is only compared here, not followed, so the model may be gone by
            // now.
            for (Entry &e : m_entries)
                if (e.model == model && e.generation == generation) {
                    e.facts = facts;
                    Q_EMIT factsReady();
                }
        });
    });
}
