/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes into one-line messages,
 * which pass through the same conversion.
 */
#include "platform/text_win.h"

#include <windows.h>

std::wstring wideFromUtf8(const std::string& text) {
    // The API rejects a zero length, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures, the second fills: the two bytes of "é" give length 1. Invalid
    // input gives 0, hence an empty string.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring& text) {
    if (text.empty()) return {};
    int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::string systemErrorText(unsigned long code) {
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast below and the LocalFree.
    wchar_t* text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length && text) {
        // One line: without the trailing line break and full stop.
        while (length && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ' ||
                          text[length - 1] == L'.')) {
            --length;
        }
        reason = utf8FromWide(std::wstring(text, length));
    }
    if (text) LocalFree(text);
    // Code 5 without a usable message gives "error 5".
    return reason.empty() ? "error " + std::to_string(code) : reason;
}
