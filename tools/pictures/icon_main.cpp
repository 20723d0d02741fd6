// make_icon: writes the show's icon as PNG files in the sizes given, laid out
// as an icon theme's folders: <folder>/<size>x<size>/apps/<name>.png.
//
//   make_icon <folder> <name> <size>...
//
// Exit code 0 when every file was written, 1 on a usage error (a size outside
// 16 to 1024; nothing is written then) or when a file could not be written
// (named on stderr).
#include "tools/pictures/encoders.h"
#include "tools/pictures/icon.h"
#include "tools/pictures/pictures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <folder> <name> <size>...\n", argv[0]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < 16 || size > iconPaintedSize) {
            std::fprintf(stderr, "%s: not an icon size (16 to %d): %s\n", argv[0], iconPaintedSize, argv[i]);
            return 1;
        }
    }
    const Canvas painted = paintIcon();
    bool ok = true;
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string side = std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
        const std::filesystem::path path = folder / (std::string(argv[2]) + ".png");
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const Canvas icon = size == painted.width ? painted : resample(painted, size, size);
        const std::vector<uint8_t> bytes = encodePng({icon.width, icon.height, toRgba8(icon)}, PngKind::Rgba);
        if (error || bytes.empty() || !writeFile(path.string(), bytes)) {
            std::fprintf(stderr, "could not write %s\n", path.string().c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
