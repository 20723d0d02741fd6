/*
 * Builds one quoted command line, starts the program with both outputs in an inheritable file
 * handle, and keeps the process handle as the id that the other functions wait on or terminate.
 */
#include "tests/editlink/child_process.h"

#include <windows.h>

#include "platform/text_win.h"

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// space or a quote, backslashes doubled before a quote.
std::wstring quoted(const std::wstring& arg) {
    // An empty argument still needs quotes, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two for itself, one to escape the quote.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Doubled so that trailing backslashes do not escape the closing quote.
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

}  // namespace

ChildProcess startChild(const std::vector<std::string>& args, const std::string& errorFile) {
    std::wstring line;
    for (const std::string& a : args) line += (line.empty() ? L"" : L" ") + quoted(wideFromUtf8(a));
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE err = CreateFileW(wideFromUtf8(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (err == INVALID_HANDLE_VALUE) return {};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = err;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line, hence the writable buffer; the TRUE lets the
    // child inherit err.
    const bool started = CreateProcessW(wideFromUtf8(args[0]).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The child holds its own inherited copy.
    CloseHandle(err);
    if (!started) return {};
    CloseHandle(process.hThread);
    return {intptr_t(process.hProcess)};
}

int waitForChild(ChildProcess& child, double seconds) {
    if (WaitForSingleObject(HANDLE(child.id), DWORD(seconds * 1000.0)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(HANDLE(child.id), &code);
    return int(code);
}

// 143 is 128 + 15 (SIGTERM), as 137 below is 128 + 9 (SIGKILL).
void askChildToEnd(ChildProcess& child) { TerminateProcess(HANDLE(child.id), 143); }

void endChild(ChildProcess& child) { TerminateProcess(HANDLE(child.id), 137); }
