// Natively the files stay where they were written: nothing to hand over.
#include "platform/downloads.h"

int offerDownloads(const std::string&, const std::vector<std::string>& names) { return int(names.size()); }
