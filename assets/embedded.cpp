// The tables over the embedded run. The run itself is assembled from the
// content files (assets/embedded.cmake); each blob is known here by the
// labels at its first byte and at its length word.
#include "assets/embedded.h"

// Labels of the assembled run: blob n of the run and its length word.
#define DEMO_RUN_BLOB(n)                                       \
    extern "C" const unsigned char demo_embedded_blob_##n[];   \
    extern "C" const unsigned char demo_embedded_blob_##n##_length[];

DEMO_RUN_BLOB(1)
DEMO_RUN_BLOB(2)
DEMO_RUN_BLOB(3)
DEMO_RUN_BLOB(4)
DEMO_RUN_BLOB(5)
DEMO_RUN_BLOB(6)
DEMO_RUN_BLOB(7)
DEMO_RUN_BLOB(8)
DEMO_RUN_BLOB(9)
DEMO_RUN_BLOB(10)
DEMO_RUN_BLOB(11)
DEMO_RUN_BLOB(12)
DEMO_RUN_BLOB(13)
DEMO_RUN_BLOB(14)
DEMO_RUN_BLOB(15)
DEMO_RUN_BLOB(16)
DEMO_RUN_BLOB(17)
DEMO_RUN_BLOB(18)
DEMO_RUN_BLOB(19)
DEMO_RUN_BLOB(20)
DEMO_RUN_BLOB(21)
DEMO_RUN_BLOB(22)
DEMO_RUN_BLOB(23)
DEMO_RUN_BLOB(24)
DEMO_RUN_BLOB(25)
DEMO_RUN_BLOB(26)
DEMO_RUN_BLOB(27)
DEMO_RUN_BLOB(28)
DEMO_RUN_BLOB(29)
DEMO_RUN_BLOB(30)
DEMO_RUN_BLOB(31)
DEMO_RUN_BLOB(32)
DEMO_RUN_BLOB(33)
DEMO_RUN_BLOB(34)
DEMO_RUN_BLOB(35)
DEMO_RUN_BLOB(36)
DEMO_RUN_BLOB(37)
DEMO_RUN_BLOB(38)
DEMO_RUN_BLOB(39)
DEMO_RUN_BLOB(40)
DEMO_RUN_BLOB(41)
DEMO_RUN_BLOB(42)
DEMO_RUN_BLOB(43)
DEMO_RUN_BLOB(44)
DEMO_RUN_BLOB(45)
DEMO_RUN_BLOB(46)
DEMO_RUN_BLOB(47)
DEMO_RUN_BLOB(48)
DEMO_RUN_BLOB(49)
DEMO_RUN_BLOB(50)
DEMO_RUN_BLOB(51)
DEMO_RUN_BLOB(52)
DEMO_RUN_BLOB(53)
DEMO_RUN_BLOB(54)
DEMO_RUN_BLOB(55)
DEMO_RUN_BLOB(56)
DEMO_RUN_BLOB(57)
DEMO_RUN_BLOB(58)
DEMO_RUN_BLOB(59)
DEMO_RUN_BLOB(60)
DEMO_RUN_BLOB(61)
DEMO_RUN_BLOB(62)
DEMO_RUN_BLOB(63)
DEMO_RUN_BLOB(64)
#undef DEMO_RUN_BLOB
extern "C" const unsigned char demo_embedded_begin[];
extern "C" const unsigned char demo_embedded_end[];

#define BLOB(n) EmbeddedBlob{demo_embedded_blob_##n, demo_embedded_blob_##n##_length}

// Images take their ids from their order in the run; the font, the module and
// the track files lie between them and take none.
const EmbeddedImage embeddedImages[embeddedImageCount] = {
    {1, BLOB(1)},
    {2, BLOB(2)},
    {3, BLOB(3)},
    {4, BLOB(4)},
    {5, BLOB(5)},
    {6, BLOB(6)},
    {7, BLOB(7)},
    {8, BLOB(8)},
    {9, BLOB(10)},
    {10, BLOB(11)},
    {11, BLOB(12)},
    {12, BLOB(13)},
    {13, BLOB(14)},
    {14, BLOB(15)},
    {15, BLOB(16)},
    {16, BLOB(17)},
    {17, BLOB(18)},
    {18, BLOB(20)},
    {19, BLOB(21)},
    {20, BLOB(44)},
    {21, BLOB(45)},
    {22, BLOB(46)},
    {23, BLOB(47)},
    {24, BLOB(48)},
    {25, BLOB(49)},
    {26, BLOB(50)},
    {27, BLOB(51)},
    {28, BLOB(52)},
    {29, BLOB(53)},
    {30, BLOB(54)},
    {31, BLOB(55)},
    {32, BLOB(56)},
    {33, BLOB(57)},
    {34, BLOB(58)},
    {35, BLOB(59)},
    {36, BLOB(60)},
    {37, BLOB(61)},
    {38, BLOB(62)},
    {39, BLOB(63)},
    {40, BLOB(64)},
};

const EmbeddedBlob embeddedFont = BLOB(9);
const EmbeddedBlob embeddedModule = BLOB(19);

// Keyed by the relative path the track loader would open without a table,
// in ascending byte order of the names, which is also their order in the run.
const ExeresEntry exeresTable[exeresTrackCount + 1] = {
#include "embedded_tracks.inc"
    {nullptr, nullptr, nullptr},
};

const unsigned char* const embeddedRunBegin = demo_embedded_begin;
const unsigned char* const embeddedRunEnd = demo_embedded_end;

const int32_t BodyFrameTable[10] = {5, 6, 7, 8, 7, 8, 5, 6, 7, 8};
