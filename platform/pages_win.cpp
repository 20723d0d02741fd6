// Large pages need a privilege ordinary accounts lack: plain committed pages,
// which VirtualAlloc aligns to 64 KiB; the 2 MiB alignment is kept by
// reserving a step more and committing the aligned part.
#include "platform/pages.h"

#include <windows.h>

#include <cstdint>

// The C runtime's heap decommits freed pages by itself.
void returnFreedHeapMemory() {}

void* mapLargeBlock(size_t length) {
    void* reserved = VirtualAlloc(nullptr, length + largeBlockAlignment, MEM_RESERVE, PAGE_NOACCESS);
    if (!reserved) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(reserved);
    uintptr_t aligned = (start + largeBlockAlignment - 1) / largeBlockAlignment * largeBlockAlignment;
    void* block = VirtualAlloc(reinterpret_cast<void*>(aligned), length, MEM_COMMIT, PAGE_READWRITE);
    if (!block) {
        VirtualFree(reserved, 0, MEM_RELEASE);
        return nullptr;
    }
    // The reservation's base is found again from any address inside it.
    return block;
}

void unmapLargeBlock(void* block, size_t) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(block, &info, sizeof info) == 0) return;
    VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
}
