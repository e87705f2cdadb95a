#pragma once
// ZKFileAttrsPtr: a counted handle to an item's attributes, used where a std::shared_ptr would be.
// The count lives in the block (ZKFileAttrs::refs), so a block is one allocation and a
// descriptor's slot is a bare pointer that readers load without a lock. A handle keeps its block
// alive for as long as it lives, on any thread; copying it adds one to the count, dropping it
// takes one away, and the last one frees the block.
//
// A new handle to a block read from a descriptor's slot is made inside a ZKFileAttrsPass (the
// descriptor does this itself), so that a writer replacing the slot meanwhile cannot free the
// block between the load and the count's increase.

#include "ZKFileAttrs.h"

#include <cstddef>
#include <memory>
#include <utility>

class ZKFileAttrsPtr {
public:
    ZKFileAttrsPtr() noexcept = default;
    ZKFileAttrsPtr(std::nullptr_t) noexcept {}
    // Takes over a freshly read block with its maker's reference.
    ZKFileAttrsPtr(std::unique_ptr<ZKFileAttrs> fresh) noexcept : m_p(fresh.release()) {}
    ZKFileAttrsPtr(const ZKFileAttrsPtr &other) noexcept : m_p(other.m_p) { addRef(m_p); }
    ZKFileAttrsPtr(ZKFileAttrsPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ZKFileAttrsPtr() { dropRef(m_p); }
    // By value: copies, moves and assigning a handle to itself all come out right.
    ZKFileAttrsPtr &operator=(ZKFileAttrsPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    void reset() noexcept { dropRef(std::exchange(m_p, nullptr)); }

    const ZKFileAttrs *get() const noexcept { return m_p; }
    const ZKFileAttrs *operator->() const noexcept { return m_p; }
    const ZKFileAttrs &operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // Same block, not same contents.
    friend bool operator==(const ZKFileAttrsPtr &a, const ZKFileAttrsPtr &b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const ZKFileAttrsPtr &a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

    // A new reference to a block that something else keeps alive meanwhile.
    static ZKFileAttrsPtr retained(const ZKFileAttrs *block) noexcept
    {
        addRef(block);
        ZKFileAttrsPtr p;
        p.m_p = block;
        return p;
    }
    // Hands the handle's reference to the caller, leaving the handle empty.
    [[nodiscard]] const ZKFileAttrs *take() noexcept { return std::exchange(m_p, nullptr); }

    static void addRef(const ZKFileAttrs *block) noexcept
    {
        if (block)
            block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void dropRef(const ZKFileAttrs *block) noexcept
    {
        // Release so this thread's reads of the block come before its freeing; the last one
        // acquires the others' likewise.
        if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete block;
    }

private:
    const ZKFileAttrs *m_p = nullptr;
};
