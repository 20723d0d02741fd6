#include "platform/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <climits>
#endif

void shareOneHeap(size_t largestBlock) {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
    // glibc takes at most 32 MiB here and refuses more; a larger block is
    // mapped on its own as before.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(largestBlock < size_t{INT_MAX} ? largestBlock : size_t{INT_MAX}));
#else
    (void)largestBlock;
#endif
}

void returnFreedHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
