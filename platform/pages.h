// Memory from and back to the system. Large anonymous memory blocks straight from the system, for pixel buffers:
// aligned to 2 MiB and, where the system offers it without privileges, the
// whole 2 MiB steps of a block backed by huge pages, so that a fresh process
// does not fault them in 4 KiB at a time. mmap/madvise here; VirtualAlloc on
// Windows (pages_win.cpp).
//
// Contract: null when no block can be had; a block is released only with the
// length it was made with.
#pragma once

#include <cstddef>

constexpr size_t largeBlockAlignment = size_t{2} << 20;
constexpr size_t largeBlockPage = 4096;

// Gives the heap's free pages back to the system (glibc keeps what was freed
// unless asked); nothing where the C library returns them by itself.
void returnFreedHeapMemory();

// length is a multiple of largeBlockPage.
void* mapLargeBlock(size_t length);
void unmapLargeBlock(void* block, size_t length);
