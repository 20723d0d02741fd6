// The C library's heap, tuned for the pictures' short-lived pixel buffers
// and asked to give back what was freed.
//
// Decoding threads fill a buffer per picture, the GL thread hands it to the
// driver and frees it, and the driver allocates its own copy of the next
// texture from the same heap. shareOneHeap has every thread allocate from
// one heap and keeps blocks up to `largestBlock` in it instead of mapping
// each on its own: the driver's next texture then takes the pages a freed
// picture left, already in memory, instead of faulting fresh ones in (the
// kernel zeroing each) while the show waits for its first frame. No huge
// pages are asked for: on a virtual machine, free memory in 2 MiB blocks
// goes back to the host within seconds, and a huge page faulted in afresh
// then costs about 2.4 ms a MiB against 0.4 ms for small pages.
//
// Contract: shareOneHeap is called before any thread is started, or not at
// all; neither call can fail (where the C library offers no such tuning
// they do nothing).
#pragma once

#include <cstddef>

void shareOneHeap(size_t largestBlock);

// Gives the heap's free pages back to the system (glibc keeps what was freed
// unless asked); nothing where the C library returns them by itself.
void returnFreedHeapMemory();
