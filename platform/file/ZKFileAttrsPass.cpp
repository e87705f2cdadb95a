#include "ZKFileAttrsPass.h"

#include "ZKFileAttrsPtr.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct PassRecord;

struct PassRegistry {
    std::mutex mutex;
    std::vector<PassRecord *> threads;
    std::vector<const ZKFileAttrs *> parked;   // waiting for the next turn
    std::vector<const ZKFileAttrs *> turn;     // the running turn's blocks
    // The counters of the threads that were in a pass when the running turn started.
    std::vector<std::pair<PassRecord *, quint64>> awaited;
    std::atomic<qsizetype> parkedCount{0};     // parked and turn; written under the mutex
};

PassRegistry &passRegistry()
{
    // Never destroyed: threads may end after the statics are gone.
    static PassRegistry *const registry = new PassRegistry;
    return *registry;
}

struct PassRecord {
    std::atomic<quint64> counter{0};   // odd while a pass runs; written by its thread only
    int depth = 0;

    PassRecord()
    {
        PassRegistry &g = passRegistry();
        std::lock_guard lock(g.mutex);
        g.threads.push_back(this);
    }
    ~PassRecord()
    {
        // A thread ends outside any pass: nothing waits for it any more.
        PassRegistry &g = passRegistry();
        std::lock_guard lock(g.mutex);
        std::erase(g.threads, this);
        std::erase_if(g.awaited, [this](const auto &a) { return a.first == this; });
    }
};

thread_local PassRecord t_passRecord;

// Ends the running turn when its passes have ended and starts the next; returns the blocks whose
// references may be dropped now. Under the mutex.
std::vector<const ZKFileAttrs *> advanceTurnsLocked(PassRegistry &g)
{
    std::vector<const ZKFileAttrs *> done;
    if (!g.turn.empty()) {
        for (const auto &[record, counter] : g.awaited)
            if (record->counter.load(std::memory_order_acquire) == counter)
                return done;
        done.swap(g.turn);
        g.awaited.clear();
    }
    if (!g.parked.empty()) {
        g.turn.swap(g.parked);
        // Pairs with the fence at a pass's entry (see the header).
        std::atomic_thread_fence(std::memory_order_seq_cst);
        for (PassRecord *record : g.threads)
            if (const quint64 counter = record->counter.load(std::memory_order_acquire); counter & 1)
                g.awaited.emplace_back(record, counter);
        if (g.awaited.empty()) {
            done.insert(done.end(), g.turn.begin(), g.turn.end());
            g.turn.clear();
        }
    }
    g.parkedCount.fetch_sub(qsizetype(done.size()), std::memory_order_relaxed);
    return done;
}

void dropAll(const std::vector<const ZKFileAttrs *> &blocks)
{
    for (const ZKFileAttrs *block : blocks)
        ZKFileAttrsPtr::dropRef(block);
}

} // namespace

ZKFileAttrsPass::ZKFileAttrsPass(Length length) noexcept
    : m_length(length)
{
    PassRecord &r = t_passRecord;
    if (r.depth++ == 0) {
        r.counter.store(r.counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        // No slot is read before the odd counter can be seen (see the header).
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

ZKFileAttrsPass::~ZKFileAttrsPass()
{
    PassRecord &r = t_passRecord;
    if (--r.depth > 0)
        return;
    r.counter.store(r.counter.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    if (m_length == kLong && passRegistry().parkedCount.load(std::memory_order_relaxed) > 0)
        releaseParked();
}

bool ZKFileAttrsPass::running()
{
    return t_passRecord.depth > 0;
}

void ZKFileAttrsPass::park(const ZKFileAttrs *replaced)
{
    if (!replaced)
        return;
    PassRegistry &g = passRegistry();
    std::vector<const ZKFileAttrs *> done;
    {
        std::lock_guard lock(g.mutex);
        g.parked.push_back(replaced);
        g.parkedCount.fetch_add(1, std::memory_order_relaxed);
        done = advanceTurnsLocked(g);
    }
    dropAll(done);
}

qsizetype ZKFileAttrsPass::releaseParked()
{
    PassRegistry &g = passRegistry();
    std::vector<const ZKFileAttrs *> done;
    qsizetype left;
    {
        std::lock_guard lock(g.mutex);
        done = advanceTurnsLocked(g);
        left = g.parkedCount.load(std::memory_order_relaxed);
    }
    dropAll(done);
    return left;
}
