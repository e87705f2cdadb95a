#pragma once
// An allocator for arrays that are megabytes big and filled at once (a big folder's entries,
// records and indexes). Fresh memory that size costs a page fault per 4 KB the first time it is
// written, and on a busy or virtual machine those faults cost more than filling the array: from
// kBigArrayBytes on, the array is aligned to 2 MB and its whole 2 MB stretches are asked to be
// huge pages (the kernel's "madvise" setting), so they take one fault each; the rest (less than
// 2 MB) is asked to be made ready in one call instead of fault by fault. Smaller arrays come from
// the ordinary allocator. Any thread.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace ZKBigArrays {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kBigArrayBytes = size_t(1) << 20;

inline void *allocate(size_t bytes, size_t align)
{
    if (bytes < kBigArrayBytes)
        return ::operator new(bytes, std::align_val_t(align));
    void *memory = std::aligned_alloc(kHugePage, (bytes + 4095) & ~size_t(4095));
    if (!memory)
        throw std::bad_alloc();
    // Hints: without them the pages still come, one fault at a time.
    const size_t huge = bytes & ~(kHugePage - 1);
    if (huge)
        ::madvise(memory, huge, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (const size_t rest = ((bytes + 4095) & ~size_t(4095)) - huge)
        ::madvise(static_cast<char *>(memory) + huge, rest, MADV_POPULATE_WRITE);
#endif
    return memory;
}

// Makes the whole pages inside memory already allocated (and possibly in use) ready for writing
// in one call, rather than a fault per page when first written; what they hold is kept. A hint.
inline void prepareForWriting(void *memory, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const size_t page = 4096;
    const size_t begin = (reinterpret_cast<size_t>(memory) + page - 1) & ~(page - 1);
    const size_t end = (reinterpret_cast<size_t>(memory) + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

inline void deallocate(void *memory, size_t bytes, size_t align)
{
    if (bytes < kBigArrayBytes)
        ::operator delete(memory, std::align_val_t(align));
    else
        std::free(memory);
}
} // namespace ZKBigArrays

template <class T>
struct ZKBigArrayAllocator {
    using value_type = T;
    ZKBigArrayAllocator() = default;
    template <class U>
    ZKBigArrayAllocator(const ZKBigArrayAllocator<U> &) noexcept {}
    T *allocate(size_t n) { return static_cast<T *>(ZKBigArrays::allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T *p, size_t n) noexcept { ZKBigArrays::deallocate(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const ZKBigArrayAllocator<U> &) const noexcept { return true; }
};
