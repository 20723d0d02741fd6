/*
 * Cuts an aligned block out of a larger mapping and asks for huge pages.
 */
#include "platform/pages.h"

#include <sys/mman.h>

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void* mapLargeBlock(size_t length) {
    // Over-allocate by one alignment step and trim both ends.
    void* raw = mmap(nullptr, length + largeBlockAlignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next step: a start at 3 MiB gives 4 MiB, so 1 MiB goes in front and 1 MiB
    // behind.
    uintptr_t aligned = (start + largeBlockAlignment - 1) / largeBlockAlignment * largeBlockAlignment;
    if (aligned > start) munmap(raw, aligned - start);
    size_t tail = start + length + largeBlockAlignment - (aligned + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    auto* block = reinterpret_cast<void*>(aligned);
    // Only whole steps: 5 MiB advises the first 4. A refusal is ignored, since the block works
    // with small pages.
    if (size_t huge = length / largeBlockAlignment * largeBlockAlignment) madvise(block, huge, MADV_HUGEPAGE);
    return block;
}

void unmapLargeBlock(void* block, size_t length) { munmap(block, length); }
