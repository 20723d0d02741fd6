// Any bytes through the memory chain, flipped or not: decode or fail at a
// step, never crash, read out of bounds or leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/imaging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte chooses the flip, so the corpus explores both copies.
    bool flip = size > 0 && (data[size - 1] & 1);
    std::vector<unsigned char> bytes(data, data + size);
    const ImagingSource source{bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr};
    const DecodedImage sized = decodeImage(source, flip, DecodeUntil::size);
    // Keep the fuzzer's memory in bounds; the limits themselves are tested.
    if (sized.status != imagingOk || size_t{sized.width} * sized.height * 4 > (size_t{64} << 20)) return 0;
    imagingFreePixels(decodeImage(source, flip, DecodeUntil::pixels).pixels);
    return 0;
}
