// The C runtime's heap (the process heap) serves every thread and decommits
// freed pages by itself; it has no tuning to offer here.
#include "platform/heap.h"

void shareOneHeap(size_t) {}

void returnFreedHeapMemory() {}
