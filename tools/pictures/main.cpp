// make_pictures: writes the show's 40 pictures and its font into a folder.
//
//   make_pictures <output folder> [--sheet <content sheet png>]
//
// Exit code 0 when every file was written, 1 on a usage error or when any
// file could not be encoded or written (the failing file is named on stderr).
#include "tools/pictures/encoders.h"
#include "tools/pictures/pictures.h"
#include "tools/pictures/truetype.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--sheet")) {
        std::fprintf(stderr, "usage: %s <output folder> [--sheet <content sheet png>]\n", argv[0]);
        return 1;
    }
    const std::string folder = argv[1];
    const bool sheet = argc == 4;
    bool ok = true;
    std::vector<Canvas> painted;
    for (const PictureRow& row : pictureCatalogue()) {
        Canvas canvas = paintPicture(row.id);
        const std::string path = folder + "/" + pictureFileName(row);
        const std::vector<uint8_t> bytes = encodePicture(row, canvas);
        if (bytes.empty() || !writeFile(path, bytes)) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ok = false;
        }
        if (sheet) painted.push_back(std::move(canvas));
    }
    const std::string fontPath = folder + "/font.ttf";
    if (!writeFile(fontPath, buildFont({"Hero Of Fools", "Regular", "1.000"}))) {
        std::fprintf(stderr, "could not write %s\n", fontPath.c_str());
        ok = false;
    }
    if (sheet) {
        const Canvas sheetCanvas = paintContentSheet(painted);
        const std::vector<uint8_t> bytes =
            encodePng({sheetCanvas.width, sheetCanvas.height, toRgba8(sheetCanvas)}, PngKind::Rgb);
        if (bytes.empty() || !writeFile(argv[3], bytes)) {
            std::fprintf(stderr, "could not write %s\n", argv[3]);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
