// The show's 40 pictures: their catalogue rows (id, file format, pixel size,
// role) and the painter of each, plus the content sheet that shows them all.
//
// Contract: paintPicture(id) returns a canvas of the row's exact size for ids
// 1..40 and an empty canvas for any other id. encodePicture gives the file
// bytes in the row's format (empty on an encoder failure). Everything is
// deterministic: the same build writes the same bytes on every run.
#pragma once

#include "tools/pictures/canvas.h"

#include <cstdint>
#include <string>
#include <vector>

enum class PictureFormat { PngPalette, PngPaletteAlpha, PngRgb, PngRgba, Gif };

struct PictureRow {
    int id;
    PictureFormat format;
    int gifColours;  // global colour table size when it is a GIF (16 or 256), else 0
    int width;
    int height;
    const char* role;
};

const std::vector<PictureRow>& pictureCatalogue();
// "image05.gif", "image12.png", ...: the name the embedded run lists
std::string pictureFileName(const PictureRow& row);

Canvas paintPicture(int id);
std::vector<uint8_t> encodePicture(const PictureRow& row, const Canvas& canvas);

// The sheet of all pictures, each on a checkerboard with its id beneath.
Canvas paintContentSheet(const std::vector<Canvas>& pictures);

// The same canvas at another size, each target pixel the area-weighted mean
// of the source pixels it covers.
Canvas resample(const Canvas& source, int width, int height);
