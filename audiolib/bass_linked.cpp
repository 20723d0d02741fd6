/*
 * Turns the bound entry-point list into name and address pairs, closed by nulls.
 */
#include "audiolib/bass_linked.h"

#include "audiolib/bass.h"

const LinkedSymbol bassLinkedSymbols[] = {
#define DEMO_LINKED_ENTRY(name) {#name, reinterpret_cast<void*>(&::name)},
    BASS_BOUND_ENTRY_POINTS(DEMO_LINKED_ENTRY)
#undef DEMO_LINKED_ENTRY
        {nullptr, nullptr},
};
