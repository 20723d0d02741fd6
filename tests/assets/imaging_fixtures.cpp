/*
 * Builds the PNG and GIF bytes that the imaging tests decode, and supplies the two results they
 * compare. Encoders write straight into a Bytes vector, and the patching helpers then edit the
 * finished file at fixed offsets, recomputing PNG checksums so that only the intended field is
 * wrong. referenceDecodePng reads a PNG with libpng alone, while the chain functions call
 * decodeImage and copy its buffer into a ChainResult that owns its pixels. Encoding failures come
 * back as empty vectors and reference failures as ok being false, so callers have to check.
 */
#include "tests/assets/imaging_fixtures.h"

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

// A file that cannot be opened gives an empty result, because the stream iterators reach their end
// at once. Binary mode keeps line-ending translation away from the image bytes.
Bytes readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

Bytes writePng(png_image& image, const void* pixels, const void* colourMap) {
    // The first call has no buffer and only reports the size needed; the second writes the file
    // and sets size to the bytes used. The row stride of 0 tells libpng that the rows are tightly
    // packed.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colourMap)) return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colourMap)) return {};
    out.resize(size);
    return out;
}

void putBigEndian32(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

// The checksum of a PNG chunk covers its type and data but not its length field, so callers pass a
// pointer to the type.
uint32_t chunkCrc(const unsigned char* typeAndData, size_t length) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), typeAndData, static_cast<uInt>(length)));
}

// UserData is the vector given to EGifOpen, which must outlive the encoder. Returning the full
// length tells giflib that the write succeeded.
int gifWrite(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

struct PngMemoryReader {
    const Bytes* bytes;
    size_t position;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<PngMemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in referenceDecodePng, so the copy
    // below runs only when enough bytes are left. position never passes the size, which keeps the
    // subtraction from wrapping.
    if (reader->bytes->size() - reader->position < length) png_error(png, "truncated");
    std::memcpy(out, reader->bytes->data() + reader->position, length);
    reader->position += length;
}

}  // namespace

Bytes encodePngRgba(int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return writePng(image, rgba.data(), nullptr);
}

Bytes encodePngPalette(int width, int height, const std::vector<std::array<uint8_t, 4>>& palette,
                       const std::vector<uint8_t>& indices) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // With a colour-map format each pixel is one index byte, and the palette is read as four bytes
    // an entry, which is how the vector of arrays lies in memory.
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(palette.size());
    return writePng(image, indices.data(), palette.data());
}

Bytes insertPngChunkAfterHeader(const Bytes& png, const char type[4], const Bytes& data) {
    // The signature takes 8 bytes, the header chunk's length, type and checksum 12, and its data
    // 13, so the new chunk goes in at byte 33.
    constexpr size_t afterHeader = 8 + 12 + 13;
    Bytes chunk(12 + data.size());
    putBigEndian32(chunk.data(), static_cast<uint32_t>(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    if (!data.empty()) std::memcpy(chunk.data() + 8, data.data(), data.size());
    putBigEndian32(chunk.data() + 8 + data.size(), chunkCrc(chunk.data() + 4, 4 + data.size()));
    if (png.size() < afterHeader) return png;
    Bytes out(png.size() + chunk.size());
    std::memcpy(out.data(), png.data(), afterHeader);
    std::memcpy(out.data() + afterHeader, chunk.data(), chunk.size());
    std::memcpy(out.data() + afterHeader + chunk.size(), png.data() + afterHeader, png.size() - afterHeader);
    return out;
}

// Width and height sit at bytes 16 and 20, after the signature, chunk length and type. The
// checksum at byte 29 covers the 17 bytes of type and data from byte 12. png must hold at least
// these 33 bytes.
Bytes withPngHeaderSize(const Bytes& png, uint32_t width, uint32_t height) {
    Bytes out = png;
    putBigEndian32(out.data() + 16, width);
    putBigEndian32(out.data() + 20, height);
    putBigEndian32(out.data() + 29, chunkCrc(out.data() + 12, 4 + 13));
    return out;
}

Bytes encodeGif(const GifPicture& picture) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours;
    for (const auto& c : picture.colours) colours.push_back(GifColorType{c[0], c[1], c[2]});
    // giflib returns null unless the number of colours is a power of two; ok then turns false and
    // the later steps are skipped.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map) == GIF_OK;
    if (ok && picture.transparentIndex >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = picture.transparentIndex;
        GifByteType block[4];
        size_t length = EGifGCBToExtension(&control, block);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, picture.interlaced, nullptr) == GIF_OK;
    // giflib writes lines in the order it receives them, so an interlaced picture has to be fed in
    // pass order. For 11 rows that is 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
    std::vector<int> rowOrder;
    if (picture.interlaced) {
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = starts[pass]; row < picture.height; row += steps[pass]) rowOrder.push_back(row);
        }
    } else {
        for (int row = 0; row < picture.height; ++row) rowOrder.push_back(row);
    }
    for (int row : rowOrder) {
        if (!ok) break;
        std::vector<GifPixelType> line(picture.indices.begin() + row * picture.width,
                                       picture.indices.begin() + (row + 1) * picture.width);
        ok = EGifPutLine(gif, line.data(), picture.width) == GIF_OK;
    }
    // Called even after a failure, since closing also releases the encoder. On success it writes
    // the trailer that ends the file.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    if (!ok) return {};
    int kept = picture.keptColours;
    if (kept > 0 && kept < static_cast<int>(picture.colours.size())) {
        // Shrink the global colour table: its size field is log2(entries)-1.
        int bits = 0;
        while ((2 << bits) < kept) ++bits;
        // Byte 10 holds the table size in its low three bits. Keeping 2 of 4 colours gives bits =
        // 0 and erases bytes 19 to 24. The pixels were already encoded, so they still contain
        // indices 2 and 3.
        out[10] = static_cast<unsigned char>((out[10] & ~7) | bits);
        size_t tableEnd = 13 + 3 * picture.colours.size();
        out.erase(out.begin() + 13 + 3 * (2 << bits), out.begin() + static_cast<long>(tableEnd));
    }
    return out;
}

Bytes premultipliedBgraFromRgba(const std::vector<uint8_t>& rgba) {
    Bytes out(rgba.size());
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        double alpha = rgba[i + 3];
        auto scaled = [alpha](uint8_t c) {
            // Adding 0.5 before truncating rounds to nearest: 200 at alpha 128 is 100.39 and
            // becomes 100. Exact halves cannot occur because 255 is odd.
            return static_cast<unsigned char>(static_cast<int>(c * alpha / 255.0 + 0.5));
        };
        out[i + 0] = scaled(rgba[i + 2]);
        out[i + 1] = scaled(rgba[i + 1]);
        out[i + 2] = scaled(rgba[i + 0]);
        out[i + 3] = rgba[i + 3];
    }
    return out;
}

ReferenceImage referenceDecodePng(const Bytes& bytes) {
    ReferenceImage result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return result;
    }
    PngMemoryReader reader{&bytes, 0};
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    // A libpng error lands here. The reader and both vectors are declared above so that the jump
    // does not skip their construction or destruction.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ReferenceImage{};
    }
    png_set_read_fn(png, &reader, pngReadFromMemory);
    png_read_info(png, info);
    // These transforms bring every colour type to 8-bit RGBA: palettes, small grey depths and
    // transparency tables are expanded, 16-bit samples keep their high byte, and 0xff alpha is
    // added only where there is none. They must be set before png_read_update_info, which applies
    // them to the row layout.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    uint32_t width = png_get_image_width(png, info);
    uint32_t height = png_get_image_height(png, info);
    rgba.resize(size_t{width} * height * 4);
    // The row pointers point into rgba, so it must already have its final size.
    for (uint32_t y = 0; y < height; ++y) rows.push_back(rgba.data() + size_t{y} * width * 4);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
    result.width = width;
    result.height = height;
    result.bgra = premultipliedBgraFromRgba(rgba);
    return result;
}

namespace {

// Takes over decoded.pixels: the bytes are copied and the buffer is freed, so the caller must not
// use it again. On failure the pointer may be null, and pixels then stays empty.
ChainResult chainResult(DecodedImage decoded) {
    ChainResult result;
    result.status = decoded.status;
    result.failedStep = decoded.failedStep;
    result.width = decoded.width;
    result.height = decoded.height;
    if (decoded.pixels != nullptr) {
        result.pixels.assign(decoded.pixels, decoded.pixels + size_t{decoded.width} * decoded.height * 4);
        imagingFreePixels(decoded.pixels);
    }
    return result;
}

}  // namespace

ChainResult decodeThroughChain(const unsigned char* bytes, uint32_t size, bool flip) {
    return chainResult(decodeImage({bytes, size, nullptr}, flip, DecodeUntil::pixels));
}

ChainResult decodeFileThroughChain(const std::string& path, bool flip) {
    return chainResult(decodeImage({nullptr, 0, path.c_str()}, flip, DecodeUntil::pixels));
}
