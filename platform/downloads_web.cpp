// The browser's form: each file read from the page's in-memory file system
// into a Blob and offered through a link with the `download` attribute.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/downloads.h"

// clang-format off
EM_JS(void, offerBytes, (const char* name, const unsigned char* bytes, size_t size), {
    const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: 'application/octet-stream'});
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The download has taken the bytes by the time the page gets back here.
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
});
// clang-format on

int offerDownloads(const std::string& folder, const std::vector<std::string>& names) {
    int offered = 0;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "demo: cannot offer %s for download: %s\n", path.c_str(), std::strerror(errno));
            continue;
        }
        offerBytes(name.c_str(), bytes.data(), bytes.size());
        ++offered;
    }
    return offered;
}
