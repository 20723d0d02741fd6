// Links for the tests of code that must not follow them: on POSIX symbolic
// links; on Windows a junction for a folder (which any user may make) and a
// symbolic link for a file (which needs the right to make one).
//
// Contract: false when the system would not make the link (Wine, for one,
// makes neither), so that a test can say it was skipped; nothing throws.
#pragma once

#include <filesystem>

bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link);
bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link);
// Whether the name is a link (on Windows any reparse point) itself.
bool isLink(const std::filesystem::path& name);
