#include "assets/exeres.h"

#include <cstring>

namespace {
const ExeresEntry* registeredTable = nullptr;
}

void registerExeresTable(const ExeresEntry* table) { registeredTable = table; }

bool exeresTableRegistered() { return registeredTable != nullptr; }

const ExeresEntry* findExeresEntry(const char* name) {
    if (registeredTable == nullptr || name == nullptr) return nullptr;
    // The data is tested before the name: an entry without data ends the
    // table whatever its name says.
    for (const ExeresEntry* entry = registeredTable; entry->data != nullptr; ++entry) {
        if (std::strcmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

const unsigned char* findExeresData(const char* name) {
    const ExeresEntry* entry = findExeresEntry(name);
    return entry != nullptr ? entry->data : nullptr;
}
