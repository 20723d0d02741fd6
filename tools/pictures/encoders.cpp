/*
 * Turns straight-alpha RGBA pictures into PNG or GIF bytes held in memory, and writes such bytes
 * to disk. Both the GIF path and the palette PNG kinds go through quantize, which counts distinct
 * colours, shrinks the counts with medianCut and maps each pixel to a palette index; the RGB and
 * RGBA kinds skip it. The libraries hand their output to small callbacks that append to a vector
 * owned by the encoder. Palette order matters throughout: clear entry first, then translucent,
 * then opaque, since the transparency data of both formats relies on it.
 */
#include "tools/pictures/encoders.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

using Colour = std::array<uint8_t, 4>;

// One distinct colour with the number of pixels that have it. The counts weight both the choice of
// cuts and the averages, so a common colour pulls the palette towards itself.
struct ColourCount {
    Colour colour;
    uint64_t count;
};

// One box of the median cut: a run of the colour list.
struct CutBox {
    // Half-open: end is one past the last colour. Boxes never overlap and together cover the whole
    // list, so sorting inside one leaves the others valid.
    size_t begin, end;
};

// Returns the channel with the greatest spread in the box and puts that spread in range. Ties go
// to the lower channel; starting range at -1 lets channel 0 win even when the spread is 0.
int widestChannel(const std::vector<ColourCount>& colours, const CutBox& box, int& range) {
    int best = 0;
    range = -1;
    for (int ch = 0; ch < 4; ++ch) {
        int lo = 255, hi = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            lo = std::min<int>(lo, colours[i].colour[size_t(ch)]);
            hi = std::max<int>(hi, colours[i].colour[size_t(ch)]);
        }
        if (hi - lo > range) {
            range = hi - lo;
            best = ch;
        }
    }
    return best;
}

// Pixel-weighted mean, rounded to nearest by adding half the total before dividing: value 10 on 3
// pixels and 20 on 1 gives (50 + 2) / 4 = 13. The box must not be empty, or the division is by
// zero. A mean stays between its smallest and largest input, so opaque boxes give alpha 255 and
// translucent ones stay within 1 to 254.
Colour averageOf(const std::vector<ColourCount>& colours, const CutBox& box) {
    std::array<uint64_t, 4> sum{};
    uint64_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) {
        for (size_t ch = 0; ch < 4; ++ch) sum[ch] += uint64_t(colours[i].colour[ch]) * colours[i].count;
        total += colours[i].count;
    }
    Colour c{};
    for (size_t ch = 0; ch < 4; ++ch) c[ch] = uint8_t((sum[ch] + total / 2) / total);
    return c;
}

// Squared distance over all four channels, at most 4 * 255 * 255 = 260100, well inside an int.
int distance2(const Colour& a, const Colour& b) {
    int d = 0;
    for (size_t ch = 0; ch < 4; ++ch) {
        const int e = int(a[ch]) - int(b[ch]);
        d += e * e;
    }
    return d;
}

// Takes the list by value because it sorts it in place. A list that already fits comes back
// exactly, in its given order; otherwise boxes are split until there are maxColours of them and
// each yields its average.
std::vector<Colour> medianCut(std::vector<ColourCount> colours, int maxColours) {
    std::vector<Colour> palette;
    if (colours.empty()) return palette;
    if (int(colours.size()) <= maxColours) {
        for (const ColourCount& c : colours) palette.push_back(c.colour);
        return palette;
    }
    std::vector<CutBox> boxes{{0, colours.size()}};
    while (int(boxes.size()) < maxColours) {
        // Split the box whose widest channel, weighted by its pixel count,
        // is the largest error.
        size_t pick = boxes.size();
        double bestScore = 0;
        int pickChannel = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            // A single colour cannot be cut any further.
            if (boxes[b].end - boxes[b].begin < 2) continue;
            int range = 0;
            const int ch = widestChannel(colours, boxes[b], range);
            uint64_t count = 0;
            for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) count += colours[i].count;
            const double score = double(range) * double(range) * double(count);
            // Strictly greater, so equal scores keep the earliest box and the result does not
            // depend on chance.
            if (score > bestScore) {
                bestScore = score;
                pick = b;
                pickChannel = ch;
            }
        }
        if (pick == boxes.size()) break;
        CutBox box = boxes[pick];
        const size_t ch = size_t(pickChannel);
        std::stable_sort(colours.begin() + long(box.begin), colours.begin() + long(box.end),
                         [ch](const ColourCount& a, const ColourCount& b) {
                             // Ties on the chosen channel fall back to the whole colour, which
                             // gives distinct colours one fixed order.
                             if (a.colour[ch] != b.colour[ch]) return a.colour[ch] < b.colour[ch];
                             return a.colour < b.colour;
                         });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
        uint64_t run = 0;
        size_t split = box.begin + 1;
        // Cuts after the colour at which the running count reaches half the pixels. Counts 5, 1,
        // 1, 1 cut after the first (10 >= 8); counts 1, 1, 1, 5 never get there and cut after the
        // third. Stopping at end - 1 keeps the right part from being empty.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            run += colours[i].count;
            split = i + 1;
            if (run * 2 >= total) break;
        }
        boxes[pick] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    for (const CutBox& b : boxes) palette.push_back(averageOf(colours, b));
    return palette;
}

void pngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing to flush for a vector, but the callback has to exist: given a null one, libpng uses its
// default, which treats the io pointer as a FILE.
void pngFlush(png_structp) {}

int gifWriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    // giflib compares this with the length it asked for; a smaller value would count as a write
    // error.
    return length;
}

// The libpng calls, alone in a function so that nothing it owns is live
// across the error longjmp.
bool writePngRows(png_structp png, png_infop info, const Rgba8Image& image, int colourType, bool withTable,
                  std::vector<png_color>& plte, std::vector<png_byte>& trns, std::vector<png_bytep>& rowPointers,
                  std::vector<uint8_t>* out) {
    // libpng reports errors by jumping back here, so this has to come before the calls below. The
    // caller destroys the structs on either outcome.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, out, pngWriteToVector, pngFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
        // A palette image "with transparency" always carries its table, even
        // when nothing in it is clear.
        if (withTable) {
            if (trns.empty()) trns.push_back(255);
            png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
        }
    }
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    return true;
}

}  // namespace

// Indexes are stored in 8 bits, so maxColours must not exceed 256.
IndexedImage quantize(const Rgba8Image& image, int maxColours, bool keepAlpha) {
    IndexedImage out{image.width, image.height, {}, std::vector<uint8_t>(size_t(image.width) * size_t(image.height))};
    auto key = [&](size_t i) {
        Colour c{image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2],
                 keepAlpha ? image.rgba[i * 4 + 3] : uint8_t(255)};
        // Clear pixels may carry any hidden colour; folding them into one key keeps them to a
        // single palette entry.
        if (c[3] == 0) c = {0, 0, 0, 0};
        return c;
    };
    // An ordered map, so the colour lists built from it come out sorted whatever the pixel order.
    std::map<Colour, uint64_t> histogram;
    bool anyClear = false;
    for (size_t i = 0; i < out.indexes.size(); ++i) {
        const Colour c = key(i);
        if (c[3] == 0) anyClear = true;
        else ++histogram[c];
    }
    // Opaque and translucent colours are reduced apart, so that no opaque
    // pixel turns see-through; the translucent ones (antialiased edges) get
    // an eighth of the table.
    std::vector<ColourCount> opaque, translucent;
    for (const auto& [c, n] : histogram) (c[3] == 255 ? opaque : translucent).push_back({c, n});
    // Fully transparent pixels keep an entry of their own, first, so the
    // transparency table stays short.
    std::vector<Colour> palette;
    if (anyClear) palette.push_back({0, 0, 0, 0});
    const int budget = maxColours - (anyClear ? 1 : 0);
    // With 256 colours and a clear pixel the budget is 255, so translucent colours get at most 31
    // slots. If there are 100 of them, opaque colours get 224; if only 10, they keep 10 and leave
    // 245.
    int translucentSlots = std::min(int(translucent.size()), std::max(1, budget / 8));
    if (opaque.empty()) translucentSlots = budget;
    for (const Colour& c : medianCut(translucent, translucentSlots)) palette.push_back(c);
    for (const Colour& c : medianCut(opaque, budget - std::min(int(translucent.size()), translucentSlots)))
        palette.push_back(c);
    // Remembers the answer for each colour, so the palette is searched once per distinct colour
    // and not once per pixel.
    std::map<Colour, uint8_t> lookup;
    for (size_t i = 0; i < out.indexes.size(); ++i) {
        const Colour c = key(i);
        auto it = lookup.find(c);
        if (it == lookup.end()) {
            size_t best = 0;
            int bestDistance = 1 << 30;
            for (size_t p = 0; p < palette.size(); ++p) {
                // Only entries of the same kind (clear, translucent or opaque) compete, so a near
                // match in colour can never change whether a pixel is see-through.
                if ((palette[p][3] == 0) != (c[3] == 0) || (palette[p][3] == 255) != (c[3] == 255)) continue;
                const int d = distance2(c, palette[p]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = p;
                }
            }
            it = lookup.emplace(c, uint8_t(best)).first;
        }
        out.indexes[i] = it->second;
    }
    for (const Colour& c : palette) out.palette.insert(out.palette.end(), c.begin(), c.end());
    return out;
}

std::vector<uint8_t> encodeGif(const Rgba8Image& image, int colourCount) {
    // Threshold alpha first: a GIF pixel is either the transparent index or opaque.
    Rgba8Image hard = image;
    for (size_t i = 0; i < hard.rgba.size(); i += 4) {
        if (hard.rgba[i + 3] < 128) hard.rgba[i] = hard.rgba[i + 1] = hard.rgba[i + 2] = hard.rgba[i + 3] = 0;
        else hard.rgba[i + 3] = 255;
    }
    // Index 0 is the transparent one whether or not the picture has a clear
    // pixel; a picture without one leaves room for it in the reduction.
    bool anyClear = false;
    for (size_t i = 3; i < hard.rgba.size(); i += 4) anyClear = anyClear || hard.rgba[i] == 0;
    // After the threshold no translucent colours remain, and both cases leave colourCount - 1
    // opaque entries: for 16 colours, 16 less the clear entry, or 15 outright.
    IndexedImage indexed = quantize(hard, anyClear ? colourCount : colourCount - 1, true);
    std::vector<uint8_t> out;
    if (!anyClear) {
        // Putting the clear entry in front moves every colour up by one, so the indexes must move
        // with it.
        indexed.palette.insert(indexed.palette.begin(), {0, 0, 0, 0});
        for (uint8_t& i : indexed.indexes) ++i;
    }
    // Smallest bit depth that covers the table: 16 colours give 4, and 2 give 1.
    int bits = 1;
    while ((1 << bits) < colourCount) ++bits;
    ColorMapObject* map = GifMakeMapObject(colourCount, nullptr);
    if (!map) return {};
    for (int i = 0; i < colourCount; ++i) {
        const size_t p = size_t(i) * 4;
        // The table always has colourCount entries; those the reduction did not need are filled
        // with black.
        const bool used = p + 3 < indexed.palette.size();
        map->Colors[i].Red = used ? indexed.palette[p] : 0;
        map->Colors[i].Green = used ? indexed.palette[p + 1] : 0;
        map->Colors[i].Blue = used ? indexed.palette[p + 2] : 0;
    }
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWriteToVector, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return {};
    }
    // The graphic control block that carries the transparent index belongs to GIF89a, hence the
    // later version.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, image.width, image.height, bits, 0, map) == GIF_OK;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = 0;
    GifByteType extension[4];
    const size_t extLength = EGifGCBToExtension(&gcb, extension);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLength), extension) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height; ++y)
        ok = EGifPutLine(gif, &indexed.indexes[size_t(y) * size_t(image.width)], image.width) == GIF_OK;
    // The close call stands first so that it runs even after a failure, since it also releases
    // gif.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> encodePng(const Rgba8Image& image, PngKind kind) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    // Rows and palette live outside the jump so that a longjmp cannot skip
    // their destructors.
    std::vector<uint8_t> rows;
    std::vector<png_color> plte;
    std::vector<png_byte> trns;
    int stride = 0;
    int colourType = PNG_COLOR_TYPE_RGBA;
    const size_t count = size_t(image.width) * size_t(image.height);
    if (kind == PngKind::Palette || kind == PngKind::PaletteAlpha) {
        const IndexedImage indexed = quantize(image, 256, kind == PngKind::PaletteAlpha);
        colourType = PNG_COLOR_TYPE_PALETTE;
        stride = image.width;
        rows = indexed.indexes;
        size_t lastClear = 0;
        for (size_t p = 0; p < indexed.palette.size(); p += 4) {
            plte.push_back({indexed.palette[p], indexed.palette[p + 1], indexed.palette[p + 2]});
            trns.push_back(indexed.palette[p + 3]);
            // Remembers the length up to the last entry that is not opaque. Entries beyond the PNG
            // transparency table count as opaque, so alphas 0, 128, 255, 255 need only the first
            // 2.
            if (indexed.palette[p + 3] != 255) lastClear = trns.size();
        }
        trns.resize(lastClear);
    } else if (kind == PngKind::Rgb) {
        colourType = PNG_COLOR_TYPE_RGB;
        stride = image.width * 3;
        rows.resize(count * 3);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < 3; ++k) rows[i * 3 + k] = image.rgba[i * 4 + k];
    } else {
        stride = image.width * 4;
        rows = image.rgba;
    }
    std::vector<png_bytep> rowPointers(size_t(image.height));
    // These point into rows, which must not be resized from here until the image is written.
    for (int y = 0; y < image.height; ++y) rowPointers[size_t(y)] = rows.data() + size_t(y) * size_t(stride);
    const bool ok = info && writePngRows(png, info, image, colourType, kind == PngKind::PaletteAlpha, plte, trns,
                                         rowPointers, &out);
    png_destroy_write_struct(&png, &info);
    return ok ? out : std::vector<uint8_t>{};
}

// Replaces any existing file. Empty input succeeds and leaves an empty file, so an encoder's
// failure has to be checked before calling this.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that it happens even after a short write; it also flushes buffered
    // data, so its failure counts as a failed write.
    return std::fclose(f) == 0 && ok;
}
