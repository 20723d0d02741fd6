/*
 * Turns a PNG or GIF held in memory into header facts and RGBA pixels, and loads such bytes from
 * disk. The PNG side leaves the decoding to libspng and reports a failing return code as text. The
 * GIF side walks the blocks through a Cursor whose failed flag stays set: reads past the end yield
 * zero, so most steps run on unchecked and the flag is tested afterwards. Sub-blocks are joined
 * first, decodeLzw turns those of frame 0 into palette indexes, and the indexes become colours
 * only once the walk has succeeded.
 */
#include "tests/tools/pictures/image_readers.h"

#include <spng.h>

#include <cstdio>
#include <fstream>
#include <iterator>

PngInfo readPng(const std::vector<uint8_t>& bytes) {
    PngInfo info;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) {
        info.error = "no spng context";
        return info;
    }
    // Sides above 16384 are refused, so a bad header cannot size a huge pixel buffer below.
    spng_set_image_limits(ctx, 1 << 14, 1 << 14);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    int rc = spng_get_ihdr(ctx, &ihdr);
    if (rc == 0) {
        info.width = ihdr.width;
        info.height = ihdr.height;
        info.colourType = ihdr.color_type;
        info.bitDepth = ihdr.bit_depth;
        info.interlace = ihdr.interlace_method;
        spng_plte plte{};
        // A missing palette or transparency table is no error, so these results stay out of rc.
        if (spng_get_plte(ctx, &plte) == 0) info.paletteEntries = int(plte.n_entries);
        spng_trns trns{};
        info.hasTransparencyTable = spng_get_trns(ctx, &trns) == 0;
        size_t size = 0;
        rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        if (rc == 0) {
            info.rgba.resize(size);
            rc = spng_decode_image(ctx, info.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        }
    }
    if (rc != 0) info.error = spng_strerror(rc);
    spng_ctx_free(ctx);
    return info;
}

namespace {

// Holds a reference, so the byte vector must outlive it.
struct Cursor {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool failed = false;
    uint8_t u8() {
        if (at >= bytes.size()) {
            failed = true;
            return 0;
        }
        return bytes[at++];
    }
    int u16() {
        // The low byte needs its own statement, because the operands of | have no fixed order.
        // Bytes 0x03 0x01 give 259.
        const int lo = u8();
        return lo | (u8() << 8);
    }
};

// The sub-blocks of one data run, joined.
std::vector<uint8_t> subBlocks(Cursor& in) {
    std::vector<uint8_t> data;
    for (;;) {
        const uint8_t n = in.u8();
        if (in.failed || n == 0) return data;
        for (int i = 0; i < n; ++i) data.push_back(in.u8());
    }
}

// Variable-width LZW as GIF uses it (codes packed from the low bit up).
bool decodeLzw(int minCodeSize, const std::vector<uint8_t>& data, size_t expected, std::vector<uint8_t>& out) {
    if (minCodeSize < 2 || minCodeSize > 8) return false;
    // With a minimum size of 2, clear is 4, end is 5, the first free code is 6 and codes start 3
    // bits wide.
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::vector<int> prefix(4096, -1);
    std::vector<uint8_t> suffix(4096), stack;
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = uint8_t(i);
    int codeSize = minCodeSize + 1, next = clear + 2, previous = -1;
    uint8_t first = 0;
    size_t bitPos = 0;
    for (;;) {
        if (bitPos + size_t(codeSize) > data.size() * 8) return false;  // ran out before the end code
        int code = 0;
        for (int b = 0; b < codeSize; ++b, ++bitPos) code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1) << b;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // Too few pixels at the end code is a failure too.
        if (code == end) return out.size() == expected;
        if (previous < 0) {
            // The first code after a clear must be a literal, as there is no earlier string to
            // extend.
            if (code >= clear) return false;
            out.push_back(uint8_t(code));
            first = uint8_t(code);
            previous = code;
            continue;
        }
        int walk = code;
        stack.clear();
        if (code >= next) {
            // The one code allowed before its entry exists is the next free one: the previous
            // string plus its own first byte. After clear and literal 1, code 6 yields 1 1.
            if (code != next) return false;
            stack.push_back(first);
            walk = previous;
        }
        while (walk >= clear) {
            if (walk >= next || stack.size() > 4096) return false;
            stack.push_back(suffix[size_t(walk)]);
            walk = prefix[size_t(walk)];
        }
        stack.push_back(uint8_t(walk));
        first = uint8_t(walk);
        out.insert(out.end(), stack.rbegin(), stack.rend());
        if (out.size() > expected) return false;
        if (next < 4096) {
            prefix[size_t(next)] = previous;
            suffix[size_t(next)] = first;
            ++next;
            // Codes widen once the next free one no longer fits: storing entry 7 makes next 8, so
            // 3 bits become 4. At 12 bits the width stays put.
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
    }
}

}  // namespace

GifInfo readGif(const std::vector<uint8_t>& bytes) {
    GifInfo g;
    Cursor in{bytes};
    std::string signature;
    for (int i = 0; i < 6; ++i) signature += char(in.u8());
    if (in.failed || signature.substr(0, 3) != "GIF") {
        g.error = "not a GIF";
        return g;
    }
    g.version = signature.substr(3);
    g.screenWidth = in.u16();
    g.screenHeight = in.u16();
    const uint8_t packed = in.u8();
    in.u8();  // background colour
    in.u8();  // aspect
    std::vector<uint8_t> palette;
    if (packed & 0x80) {
        // A size field of 3 gives 16 entries, 7 gives 256.
        g.globalColours = 2 << (packed & 7);
        for (int i = 0; i < g.globalColours * 3; ++i) palette.push_back(in.u8());
    }
    while (!in.failed) {
        const uint8_t kind = in.u8();
        if (kind == 0x3B) break;  // trailer
        if (kind == 0x21) {
            const uint8_t label = in.u8();
            const std::vector<uint8_t> ext = subBlocks(in);
            // Only a control block ahead of the first image counts.
            if (label == 0xF9 && g.frames == 0 && ext.size() >= 4) {
                g.hasControlBlock = true;
                g.hasTransparency = ext[0] & 1;
                g.transparentIndex = g.hasTransparency ? ext[3] : -1;
            }
            continue;
        }
        if (kind != 0x2C) {
            g.error = "unknown block";
            return g;
        }
        const int left = in.u16(), top = in.u16(), width = in.u16(), height = in.u16();
        const uint8_t imagePacked = in.u8();
        if (imagePacked & 0x80)
            for (int i = 0; i < (2 << (imagePacked & 7)) * 3; ++i) in.u8();
        const int minCode = in.u8();
        const std::vector<uint8_t> data = subBlocks(in);
        // Later images are walked and counted but not decoded.
        if (g.frames == 0) {
            g.left = left;
            g.top = top;
            g.width = width;
            g.height = height;
            g.interlaced = imagePacked & 0x40;
            g.localColourTable = imagePacked & 0x80;
            if (!decodeLzw(minCode, data, size_t(width) * size_t(height), g.indexes)) {
                g.error = "bad image data";
                return g;
            }
        }
        ++g.frames;
    }
    if (in.failed) {
        g.error = "truncated";
        return g;
    }
    g.rgba.resize(g.indexes.size() * 4);
    for (size_t i = 0; i < g.indexes.size(); ++i) {
        const int k = g.indexes[i];
        // Skipped pixels keep the zeros from resize, so they are fully clear.
        if (k == g.transparentIndex || size_t(k) * 3 + 2 >= palette.size()) continue;
        g.rgba[i * 4] = palette[size_t(k) * 3];
        g.rgba[i * 4 + 1] = palette[size_t(k) * 3 + 1];
        g.rgba[i * 4 + 2] = palette[size_t(k) * 3 + 2];
        g.rgba[i * 4 + 3] = 255;
    }
    return g;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
