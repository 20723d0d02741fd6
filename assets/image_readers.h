// The imaging layer's readers of the two picture formats, PNG through
// libspng and GIF through giflib, behind the chain's decoder and frame
// records: opening a decoder on the bytes, reading frame 0's header and
// decoding its pixels into premultiplied texels. Only the imaging layer
// (imaging.cpp) uses them.
//
// Contract: any input is safe (a malformed, truncated or hostile picture
// makes a step fail with the status the chain reports); a picture wider or
// taller than imagingMaxSide or larger than imagingMaxDecodedBytes decoded is
// refused.
#pragma once

#include <gif_lib.h>
#include <spng.h>

#include <cstddef>
#include <cstdint>

#include "assets/imaging.h"

enum class Container { png, gif };

struct ImagingDecoder {
    Container container;
    const unsigned char* bytes;
    size_t size;
    unsigned char* ownedBytes;  // the file's contents on the file route
    spng_ctx* png;
    GifFileType* gif;
    size_t gifPosition;
    bool frameTaken;
};

struct ImagingFrame {
    ImagingDecoder* decoder;
    uint32_t width;
    uint32_t height;
    // GIF only: the transparent index (-1 for none) and the row order.
    int transparentIndex;
    bool interlaced;
    bool copied;
};

// Chooses the format from the first bytes and opens its reader.
ImagingStatus openDecoder(ImagingDecoder* decoder);
// The picture's size from its header (the GIF's logical screen).
bool readPictureSize(ImagingDecoder* decoder, uint32_t* width, uint32_t* height);
// Frame 0's size, and for a GIF its transparent index and row order.
ImagingStatus readFrameHeader(ImagingDecoder* decoder, ImagingFrame* frame);
// Frame 0's pixels, top row first, `frame->width` x 4 bytes a row.
ImagingStatus decodeFrame(ImagingFrame* frame, ImagingPixelFormat format, unsigned char* buffer);
void closeDecoder(ImagingDecoder* decoder);
