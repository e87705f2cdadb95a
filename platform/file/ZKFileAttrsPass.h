#pragma once
// ZKFileAttrsPass: a stretch of code on one thread that reads descriptors' attributes through
// bare pointers, and the parking of replaced attribute blocks that makes this safe.
//
// A descriptor names its attributes through a slot holding a bare pointer and one reference
// (ZKFileDesc::setAttrs). Reading it is one plain load: no lock, no count to change, so a long
// pass over many items (Select Items' date test, finding items by node) can fetch the blocks ahead
// of use. Writers replace the pointer at any time (a listing's refresh does, on its workers); the
// replaced block's slot reference is not dropped then but parked, and dropped only once every pass
// that was running when it was parked has ended. A bare pointer read inside a pass therefore stays
// valid until the pass ends, as long as the descriptor it came from is held.
//
// Why that holds. Each thread keeps a counter, odd while a pass runs, which only that thread
// writes: entering a pass makes it odd and then issues a sequentially consistent fence before any
// slot is read; leaving makes it even with a release store. Parked blocks wait in turns: when a
// turn starts, its blocks (all taken out of their slots before) are set aside, a sequentially
// consistent fence is issued, and the counters of the threads in a pass are noted; the turn ends
// when each noted counter has moved on, and only then are the blocks' references dropped. The two
// fences order the pass's entry and the turn's start: either the turn saw the counter odd (and
// waits for that pass), or the pass began after the fence and its slot loads see the new pointers,
// so it can never load a parked block. The acquire read of the moved counter pairs with the
// pass's release store, so all its reads of a block come before that block is freed. A pass that
// never ends keeps its blocks (only those) parked; nothing blocks or waits.
//
// Passes nest on a thread and cost a thread-local counter change each; the outermost one pays
// the fence. A counted handle (ZKFileAttrsPtr) made from a slot is made inside a short pass, which
// is what keeps the load and the count's increase from meeting a free.

#include <QtGlobal>

struct ZKFileAttrs;

class ZKFileAttrsPass {
public:
    // kBrief: a pass around one read, which leaves parked blocks to the writers and longer passes.
    enum Length { kLong, kBrief };
    explicit ZKFileAttrsPass(Length length = kLong) noexcept;
    // The end of an outermost long pass also drops the parked blocks whose readers are gone.
    ~ZKFileAttrsPass();
    ZKFileAttrsPass(const ZKFileAttrsPass &) = delete;
    ZKFileAttrsPass &operator=(const ZKFileAttrsPass &) = delete;

    // Whether this thread is inside a pass now.
    static bool running();
    // Takes over a slot's reference to a block no slot names any more; dropped once every pass
    // running now has ended.
    static void park(const ZKFileAttrs *replaced);
    // Drops the references of the parked blocks whose passes have ended; returns how many blocks
    // are still parked.
    static qsizetype releaseParked();

private:
    Length m_length;
};
