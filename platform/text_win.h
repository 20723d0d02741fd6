// UTF-8 (our code's text) to and from UTF-16 (the Windows API's), for the
// Windows forms of the platform layers only.
//
// Contract: text that is not valid in its encoding gives an empty string;
// nothing throws.
#pragma once

#include <string>

std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

// The system's one-line text for an error code (GetLastError, Winsock's), or
// "error N" when it has none.
std::string systemErrorText(unsigned long code);
