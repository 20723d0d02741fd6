// The tables over the embedded run. The run itself is assembled from the
// content files (assets/embedded.cmake); each blob is known here by the
// labels at its first byte and at its length word.
#include "assets/embedded.h"

// Labels of the assembled run: blob n of the run and its length word.
#define DEMO_RUN_BLOB(n)                                     \
    extern "C" const unsigned char demo_embedded_blob_##n[]; \
    extern "C" const unsigned char demo_embedded_blob_##n##_length[];
#define BLOB_DATA(n) demo_embedded_blob_##n
#define BLOB_LENGTH(n) demo_embedded_blob_##n##_length
#define BLOB(n) \
    EmbeddedBlob { BLOB_DATA(n), BLOB_LENGTH(n) }

// The labels, then the tables: images with the ids of their order in the
// run, the font, the module, and the name table keyed by the relative path
// the track loader would open without a table (in ascending byte order of
// the names, which is also their order in the run).
#include "embedded_run.inc"

extern "C" const unsigned char demo_embedded_begin[];
extern "C" const unsigned char demo_embedded_end[];

const unsigned char* const embeddedRunBegin = demo_embedded_begin;
const unsigned char* const embeddedRunEnd = demo_embedded_end;

const int32_t BodyFrameTable[10] = {5, 6, 7, 8, 7, 8, 5, 6, 7, 8};
