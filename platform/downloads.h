// Handing files the program wrote to the person using it (the editor's
// export). Natively they are already where they were written, in a folder of
// the user's, and nothing is done (downloads_native.cpp); in the browser the
// file system is the page's memory, so the files are offered as one browser
// download, a tar archive named after the folder that unpacks into a folder of
// that name, which the page starts on the person's click (downloads_web.cpp).
//
// Contract: never waits. A file that cannot be read is skipped with one line
// on stderr; the others are still offered. Returns how many were offered
// (natively: all of them; in the browser none without the page's offer).
#pragma once

#include <string>
#include <vector>

int offerDownloads(const std::string& folder, const std::vector<std::string>& names);
