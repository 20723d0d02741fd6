// The name table: embedded track files found by the relative path under which
// they would otherwise be opened from disk.
//
// Contract: one process-wide registered table, none until registerExeresTable
// stores one. findExeresData scans the registered table from the front and
// returns the data of the first entry whose name equals the given name byte for
// byte; an entry whose data is null ends the table (its name is never read).
// Nothing here fails loudly: a missing name or no table gives null.
#pragma once

#include <cstdint>

struct ExeresEntry {
    const char* name;                 // NUL-terminated relative path, e.g. "exeres/sync_bd.vemb"
    const unsigned char* data;        // first byte of the embedded file; null ends the table
    const unsigned char* lengthWord;  // the blob's little-endian length word, right after its last byte
};

// A little-endian 32-bit word at any address.
inline uint32_t readLengthWord(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Stores the table as the registered one, replacing any earlier one. The
// table is not examined; it must end with an entry whose data is null.
void registerExeresTable(const ExeresEntry* table);

// Whether a table is registered (the registered reference is not null).
bool exeresTableRegistered();

// Data of the first entry named exactly `name`, or null (also when no table is
// registered).
const unsigned char* findExeresData(const char* name);

// The same search, giving the whole entry (so its length word too), or null.
const ExeresEntry* findExeresEntry(const char* name);
