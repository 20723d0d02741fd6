// The show's content, compiled into the program.
//
// Contract: every content file of exeres/ lies in one unbroken run of 64
// blobs, each the file's bytes followed directly by its length as a
// little-endian 32-bit word, with no alignment anywhere; the tables below
// point into the run (its order: assets/embedded_run.h). Consumers read the
// bytes in place; nothing is copied. All of it is constant and lives as long
// as the process. Nothing here can fail at run time: a content file that is
// missing when the build is configured stops the configure step, naming it.
#pragma once

#include <cstdint>

#include <iterator>

#include "assets/embedded_run.h"
#include "assets/exeres.h"
#include "assets/show_tracks.h"

// One content file in the run: its first byte and the length word behind its
// last byte. The length word may sit at any address.
struct EmbeddedBlob {
    const unsigned char* data;
    const unsigned char* lengthWord;
};

// The length word of a blob, read byte by byte (it is not aligned).
inline uint32_t embeddedLength(const EmbeddedBlob& blob) { return readLengthWord(blob.lengthWord); }

// An image and the texture name it is uploaded under (1 to 40).
struct EmbeddedImage {
    uint32_t id;
    EmbeddedBlob blob;
};

constexpr int embeddedImageCount = int(std::size(embeddedImageFiles));
#define DEMO_COUNT_TRACK(slot, name) +1
constexpr int exeresTrackCount = 0 DEMO_SHOW_TRACKS(DEMO_COUNT_TRACK);
#undef DEMO_COUNT_TRACK
// The images, the font, the module and the track files.
constexpr int embeddedBlobCount = embeddedImageCount + 2 + exeresTrackCount;

extern const EmbeddedImage embeddedImages[embeddedImageCount];  // ids 1..40 in order
extern const EmbeddedBlob embeddedFont;
extern const EmbeddedBlob embeddedModule;

// The production's name table: 22 track files and the end entry.
extern const ExeresEntry exeresTable[exeresTrackCount + 1];

// The whole run, for checks: its first byte and one past its last.
extern const unsigned char* const embeddedRunBegin;
extern const unsigned char* const embeddedRunEnd;

// The ring mesh: a non-indexed triangle list.
constexpr int embeddedMeshVertices = 216;
struct EmbeddedMeshData {
    int32_t vertexCount;
    float positions[embeddedMeshVertices * 3];
    float normals[embeddedMeshVertices * 3];
    float texCoords[embeddedMeshVertices * 2];
};
extern const EmbeddedMeshData EmbeddedMesh;

// Texture ids of the dancing figure's poses, in animation order.
extern const int32_t BodyFrameTable[10];
