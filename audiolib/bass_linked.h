// The audio library's entry points by name, for a build that links it into
// the program instead of loading it (the browser's: registerLinkedLibrary in
// platform/library_loader.h). Ends with a null name.
#pragma once

#include "platform/library_loader.h"

extern const LinkedSymbol bassLinkedSymbols[];
