// The attribute handle and the descriptor's slot under concurrent replacement. Attribute blocks
// made by these tests come from an arena of their own that is never reused: freeing one only
// counts, so a reader that still holds a block after it was freed sees the count (and nothing
// crashes), and the end of a test can check that every block was freed exactly once.
//
// This binary replaces the global operator new and delete for that reason; it holds only these
// tests.

#include "TestDir.h"
#include "ZKFileAttrsPass.h"
#include "ZKFileAttrsPtr.h"
#include "ZKFileDesc.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr size_t kArenaBlocks = 1 << 17;
constexpr size_t kArenaStride = 96;
alignas(64) unsigned char g_arena[kArenaBlocks * kArenaStride];
std::atomic<size_t> g_made{0};
std::atomic<quint32> g_freed[kArenaBlocks];
thread_local bool t_fromArena = false;

size_t arenaIndex(const void *p)
{
    const auto *b = static_cast<const unsigned char *>(p);
    if (b < g_arena || b >= g_arena + sizeof g_arena)
        return size_t(-1);
    return size_t(b - g_arena) / kArenaStride;
}

// A block of the arena, told apart by its modification time.
std::unique_ptr<ZKFileAttrs> trackedBlock(qint64 stamp)
{
    t_fromArena = true;
    auto a = std::make_unique<ZKFileAttrs>();
    t_fromArena = false;
    EXPECT_NE(arenaIndex(a.get()), size_t(-1)) << "the arena ran out";
    a->mtimeNs = stamp;
    a->size = quint64(stamp);
    return a;
}

// How often an arena block was freed (a block from elsewhere counts as freed: it is a fault here).
quint32 timesFreed(const ZKFileAttrs *a)
{
    const size_t i = arenaIndex(a);
    return i == size_t(-1) ? ~0u : g_freed[i].load(std::memory_order_acquire);
}

// Blocks made since `first` that were not freed exactly once.
int blocksNotFreedOnce(size_t first)
{
    int wrong = 0;
    for (size_t i = first; i < std::min(g_made.load(), kArenaBlocks); ++i)
        wrong += g_freed[i].load() != 1;
    return wrong;
}

// Drops whatever is still parked; the test's own threads have ended their passes.
void releaseAllParked()
{
    while (ZKFileAttrsPass::releaseParked() > 0)
        std::this_thread::yield();
}

} // namespace

void *operator new(std::size_t size)
{
    if (t_fromArena && size <= kArenaStride) {
        const size_t i = g_made.fetch_add(1);
        if (i < kArenaBlocks)
            return g_arena + i * kArenaStride;
    }
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    if (const size_t i = arenaIndex(p); i != size_t(-1)) {
        g_freed[i].fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept { operator delete(p); }

TEST(ZKFileAttrsPtr, CopiesMovesAndComparisonsKeepTheCountRight)
{
    // Each case starts with `a` and `b` holding one block each (count 1) and ends with the
    // blocks' counts (0: freed), whether a and b name the same block, and whether a is empty.
    struct Case {
        const char *name;
        std::function<void(ZKFileAttrsPtr &, ZKFileAttrsPtr &)> op;
        quint32 refsA, refsB;
        bool same, aEmpty;
    };
    const Case cases[] = {
        {"nothing", [](ZKFileAttrsPtr &, ZKFileAttrsPtr &) {}, 1, 1, false, false},
        {"copy a into b", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &b) { b = a; }, 2, 0, true, false},
        {"move a into b", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &b) { b = std::move(a); }, 1, 0, false, true},
        {"self copy", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &) { auto &self = a; a = self; }, 1, 1, false, false},
        {"self move", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &) { auto &self = a; a = std::move(self); }, 1, 1, false, false},
        {"copy made and dropped", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &) { ZKFileAttrsPtr c(a); }, 1, 1, false, false},
        {"move made", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &) { ZKFileAttrsPtr c(std::move(a)); }, 0, 1, false, true},
        {"reset", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &) { a.reset(); }, 0, 1, false, true},
        {"null assigned", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &) { a = nullptr; }, 0, 1, false, true},
        {"retained", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &b) { b = ZKFileAttrsPtr::retained(a.get()); }, 2, 0, true, false},
        {"taken and given back", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &) {
             const ZKFileAttrs *raw = a.take();
             a = ZKFileAttrsPtr::retained(raw);
             ZKFileAttrsPtr::dropRef(raw);
         }, 1, 1, false, false},
        {"swapped", [](ZKFileAttrsPtr &a, ZKFileAttrsPtr &b) { std::swap(a, b); }, 1, 1, false, false},
    };
    for (const Case &c : cases) {
        ZKFileAttrsPtr a = trackedBlock(1), b = trackedBlock(2);
        const ZKFileAttrs *blockA = a.get(), *blockB = b.get();
        c.op(a, b);
        const auto refs = [](const ZKFileAttrs *block) { return timesFreed(block) ? 0u : block->refs.load(); };
        EXPECT_EQ(refs(blockA), c.refsA) << c.name;
        EXPECT_EQ(refs(blockB), c.refsB) << c.name;
        EXPECT_LE(timesFreed(blockA), 1u) << c.name;
        EXPECT_LE(timesFreed(blockB), 1u) << c.name;
        EXPECT_EQ(a == b, c.same) << c.name;
        EXPECT_EQ(a != b, !c.same) << c.name;
        EXPECT_EQ(a == nullptr, c.aEmpty) << c.name;
        EXPECT_EQ(!a, c.aEmpty) << c.name;
        EXPECT_EQ(a.get() == nullptr, c.aEmpty) << c.name;
        if (a)
            EXPECT_EQ(&*a, a.get()) << c.name;
    }
}

TEST(ZKFileAttrsPass, AReplacedBlockOutlivesThePassesAndHandlesThatMayReadIt)
{
    TestDir dir;
    releaseAllParked();
    const size_t first = g_made.load();
    {
        const ZKFileDescPtr d = ZKFileDesc::descNoResolve(dir.abs("item"));
        d->setAttrs(trackedBlock(1));
        const ZKFileAttrs *old = d->attrsIfLoaded().get();

        // A pass on another thread reads the block bare and holds it while the slot changes.
        std::atomic<int> step{0};
        std::atomic<const ZKFileAttrs *> seen{nullptr};
        std::thread reader([&] {
            const ZKFileAttrsPass pass;
            seen = d->attrsIfLoaded(pass);
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
            EXPECT_EQ(timesFreed(seen), 0u);
            EXPECT_EQ(seen.load()->mtimeNs, 1);
        });
        while (step.load() != 1)
            std::this_thread::yield();
        EXPECT_EQ(seen.load(), old);
        ZKFileAttrsPtr held = d->attrsIfLoaded();
        d->setAttrs(trackedBlock(2));
        EXPECT_EQ(d->attrsIfLoaded()->mtimeNs, 2);
        EXPECT_EQ(d->modificationDate().toMSecsSinceEpoch(), 0);   // 2 ns is 0 ms
        EXPECT_GE(ZKFileAttrsPass::releaseParked(), 1);   // the reader's pass still runs
        EXPECT_EQ(timesFreed(old), 0u);
        step = 2;
        reader.join();

        // The pass has ended: the slot's reference goes, the handle's stays.
        EXPECT_EQ(ZKFileAttrsPass::releaseParked(), 0);
        EXPECT_EQ(timesFreed(old), 0u);
        EXPECT_EQ(old->refs.load(), 1u);
        held.reset();
        EXPECT_EQ(timesFreed(old), 1u);

        // A pass on this thread holds the block it read until it ends, nested passes included.
        {
            const ZKFileAttrsPass pass;
            const ZKFileAttrs *bare = d->attrs(pass);
            {
                const ZKFileAttrsPass inner(ZKFileAttrsPass::kBrief);
                d->setAttrs(trackedBlock(3));
            }
            EXPECT_TRUE(ZKFileAttrsPass::running());
            EXPECT_GE(ZKFileAttrsPass::releaseParked(), 1);
            EXPECT_EQ(timesFreed(bare), 0u);
            EXPECT_EQ(bare->mtimeNs, 2);
        }
        EXPECT_FALSE(ZKFileAttrsPass::running());
        EXPECT_EQ(ZKFileAttrsPass::releaseParked(), 0);   // the pass's end dropped it
    }
    // The descriptor's own reference went with it.
    EXPECT_EQ(blocksNotFreedOnce(first), 0);
}

TEST(ZKFileAttrsPass, ReadersNeverSeeAFreedBlockWhileWritersReplaceThem)
{
    TestDir dir;
    releaseAllParked();
    const size_t first = g_made.load();
    constexpr int kDescs = 64;
    constexpr int kWriters = 3;
    constexpr int kReplacementsPerWriter = 12000;
    std::vector<ZKFileDescPtr> descs;
    for (int i = 0; i < kDescs; ++i) {
        descs.push_back(ZKFileDesc::descNoResolve(dir.abs(QStringLiteral("item%1").arg(i))));
        descs.back()->setAttrs(trackedBlock(1));
    }
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> freedSeen{0}, torn{0};
    std::atomic<qint64> reads{0};
    const auto check = [&](const ZKFileAttrs *a) {
        if (timesFreed(a) != 0)
            ++freedSeen;
        if (qint64(a->size) != a->mtimeNs)
            ++torn;
    };
    std::vector<std::thread> threads;
    // Long passes over every item, fetching ahead as Select Items does; each block read is
    // checked again at the end of the pass.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            std::vector<const ZKFileAttrs *> held(kDescs);
            while (writersLeft.load() > 0) {
                const ZKFileAttrsPass pass;
                for (int i = 0; i < kDescs; ++i) {
                    held[i] = descs[i]->attrsIfLoaded(pass);
                    check(held[i]);
                }
                std::this_thread::yield();
                for (const ZKFileAttrs *a : held)
                    check(a);
                reads += kDescs;
            }
        });
    // Counted handles, kept across later replacements.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            std::vector<ZKFileAttrsPtr> kept(16);
            while (writersLeft.load() > 0) {
                const int i = int(random() % kDescs);
                ZKFileAttrsPtr a = (random() & 1) ? descs[i]->attrsIfLoaded() : descs[i]->attrs();
                check(a.get());
                const ZKFileAttrsPtr copy = a;
                kept[random() % kept.size()] = std::move(a);
                for (const ZKFileAttrsPtr &k : kept)
                    if (k)
                        check(k.get());
                ++reads;
            }
        });
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            std::mt19937 random(100 + w);
            for (int n = 0; n < kReplacementsPerWriter; ++n) {
                const qint64 stamp = qint64(w) << 32 | n;
                descs[random() % kDescs]->setAttrs(trackedBlock(stamp));
            }
            --writersLeft;
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(freedSeen.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    ASSERT_LT(g_made.load(), kArenaBlocks);

    // With the readers gone everything parked is released, and each block freed exactly once
    // when its descriptor goes.
    releaseAllParked();
    const size_t made = g_made.load() - first;
    EXPECT_EQ(made, size_t(kDescs + kWriters * kReplacementsPerWriter));
    int live = 0;
    for (size_t i = first; i < g_made.load(); ++i)
        live += g_freed[i].load() == 0;
    EXPECT_EQ(live, kDescs);
    descs.clear();
    EXPECT_EQ(blocksNotFreedOnce(first), 0);
}
