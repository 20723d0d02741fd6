// Any bytes through the memory chain, flipped or not: decode or fail at a
// step, never crash, read out of bounds or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/imaging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte chooses the flip, so the corpus explores both copies.
    bool flip = size > 0 && (data[size - 1] & 1);
    std::vector<unsigned char> bytes(data, data + size);
    ImagingFactory* factory = nullptr;
    ImagingStream* stream = nullptr;
    ImagingDecoder* decoder = nullptr;
    ImagingFrame* frame = nullptr;
    ImagingFlipRotator* flipper = nullptr;
    ImagingConverter* converter = nullptr;
    uint32_t width = 0, height = 0;
    if (imagingCreateFactory(&factory) == imagingOk && imagingCreateStream(factory, &stream) == imagingOk &&
        imagingInitializeStreamFromMemory(stream, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
            imagingOk &&
        imagingCreateDecoderFromStream(factory, stream, &decoder) == imagingOk &&
        imagingGetFrame(decoder, 0, &frame) == imagingOk &&
        imagingCreateFlipRotator(factory, &flipper) == imagingOk &&
        imagingCreateFormatConverter(factory, &converter) == imagingOk &&
        imagingInitializeConverter(converter, frame, ImagingPixelFormat::bgra32Premultiplied) == imagingOk &&
        (!flip || imagingInitializeFlipRotator(flipper, converter, ImagingTransform::flipVertical) ==
                      imagingOk) &&
        imagingGetSize(converter, &width, &height) == imagingOk) {
        // Keep the fuzzer's memory in bounds; the limits themselves are tested.
        size_t bytesNeeded = size_t{width} * height * 4;
        if (bytesNeeded <= (size_t{64} << 20)) {
            unsigned char* pixels = imagingAllocatePixels(bytesNeeded);
            if (pixels) {
                if (flip) {
                    imagingCopyPixelsFlipped(flipper, width * 4, bytesNeeded, pixels);
                } else {
                    imagingCopyPixels(converter, width * 4, bytesNeeded, pixels);
                }
                imagingFreePixels(pixels);
            }
        }
    }
    imagingRelease(flipper);
    imagingRelease(converter);
    imagingRelease(frame);
    imagingRelease(decoder);
    imagingRelease(stream);
    imagingRelease(factory);
    return 0;
}
