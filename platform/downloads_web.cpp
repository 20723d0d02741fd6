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
// Chromium takes at most 10 downloads started in one burst and drops the
// rest; spaced apart, each is taken (0.2 s was enough where measured): the
// files queue and go one every 0.4 s, their bytes copied at once.
EM_JS(void, offerBytes, (const char* name, const unsigned char* bytes, size_t size), {
    const queue = Module.demoDownloads || (Module.demoDownloads = []);
    queue.push({name: UTF8ToString(name), blob: new Blob([HEAPU8.slice(bytes, bytes + size)],
                                                        {type: 'application/octet-stream'})});
    if (queue.length > 1) return;
    const next = () => {
        const file = queue[0];
        const link = document.createElement('a');
        link.href = URL.createObjectURL(file.blob);
        link.download = file.name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        // The download has taken the bytes long before this.
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
        queue.shift();
        if (queue.length > 0) setTimeout(next, 400);
    };
    next();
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
