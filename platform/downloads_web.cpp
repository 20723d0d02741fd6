// The browser's form: the files are read from the page's in-memory file
// system into one POSIX tar archive, `<folder's name>.tar`, handed to the
// page (Module.offerDownload), which offers it and starts the download on the
// person's click. One archive, so that one click takes all the files.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/downloads.h"

// clang-format off
// The page offers the archive and starts the download only on the person's
// click: the editor's save is no gesture of theirs, and a browser that lets a
// page download unasked would otherwise store a file an editor elsewhere
// sent. Without a page to offer it, nothing is downloaded.
EM_JS(int, offerBytes, (const char* name, const unsigned char* bytes, size_t size), {
    if (typeof Module.offerDownload !== 'function') return 0;
    const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: 'application/x-tar'});
    Module.offerDownload(UTF8ToString(name), blob);
    return 1;
});
// clang-format on

namespace {

constexpr size_t tarBlock = 512;

// A ustar header of a plain file; `path` fits its 100-byte name field.
void appendTarHeader(std::vector<unsigned char>& tar, const std::string& path, size_t size) {
    unsigned char header[tarBlock] = {};
    auto field = [&header](size_t offset, size_t width, const std::string& text) {
        std::memcpy(header + offset, text.data(), std::min(text.size(), width));
    };
    auto octal = [&field](size_t offset, size_t width, unsigned long long value) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1), value);
        field(offset, width - 1, digits);
    };
    field(0, 100, path);
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, 0);
    header[156] = '0';
    field(257, 6, std::string("ustar", 6));
    field(263, 2, "00");
    // The checksum is taken with its own field read as spaces.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char byte : header) sum += byte;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    std::memcpy(header + 148, digits, 7);
    tar.insert(tar.end(), header, header + tarBlock);
}

}  // namespace

int offerDownloads(const std::string& folder, const std::vector<std::string>& names) {
    const size_t slash = folder.find_last_of('/');
    std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") base = "tracks";
    std::vector<unsigned char> tar;
    int offered = 0;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string entry = base + "/" + name;
        if (!in.is_open() || (!in.good() && !in.eof())) {
            std::fprintf(stderr, "demo: cannot offer %s for download: %s\n", path.c_str(), std::strerror(errno));
            continue;
        }
        if (entry.size() > 100) {
            std::fprintf(stderr, "demo: cannot offer %s for download: its name is too long\n", path.c_str());
            continue;
        }
        appendTarHeader(tar, entry, bytes.size());
        tar.insert(tar.end(), bytes.begin(), bytes.end());
        tar.resize((tar.size() + tarBlock - 1) / tarBlock * tarBlock, 0);
        ++offered;
    }
    if (offered == 0) return 0;
    tar.resize(tar.size() + 2 * tarBlock, 0);
    if (offerBytes((base + ".tar").c_str(), tar.data(), tar.size()) == 0) {
        std::fprintf(stderr, "demo: no page to offer %s.tar for download\n", base.c_str());
        return 0;
    }
    return offered;
}
