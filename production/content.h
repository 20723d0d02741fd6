// Content from a folder (demo --content=DIR): the 40 pictures, the font, the
// music and the stream under the names exeres/ gives them, taken at start-up
// and taken again whenever one is saved while the show runs.
//
// Contract: beginContent (no GL context needed) reads the folder's pictures
// and begins decoding them in place of the built-in ones; startUp takes the
// font, the module and the stream from the folder through the functions
// below. A file missing or unreadable there, or one that turns out to be
// broken, is named in one line on stderr and the built-in content takes its
// place. updateContent, once a frame on the GL thread, notices saved files
// (a watch of the folder, and a look at the files' stamps once a second for
// folders whose changes go unreported), reads and decodes them on a thread of its own and puts
// them in on the first frame after: a picture's texture replaced (any size),
// the font's glyphs rebuilt, the music or the stream replaced and put at the
// clock's row as a seek puts them, so the row is kept. A file that is
// broken, cut off or still being written is named in one line and the
// content stays as it was; the next save is taken. Each file taken while
// the show runs is named in one line on stdout. Nothing here exits or
// throws; the capture takes the folder at start-up only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Show;
struct Production;
struct ContentState;

// Begins decoding the folder's pictures (the built-in ones where the folder
// has none) into the production's texture loader, which loadEmbeddedTextures
// then finishes. The set-up's contentFolder must be set.
void beginContent(Production& production);
// After the pictures went up: those of the folder that would not decode are
// named and the built-in ones go up in their place. Needs the GL context.
void finishContentPictures(Production& production);

// The font's bytes and family from the folder; false (after one line) when
// it has no usable font, and the caller takes the built-in one.
bool contentFont(Production& production, std::vector<unsigned char>* bytes, std::string* family);
// The module's bytes and path in the folder, or false (after one line).
bool contentModule(Production& production, std::vector<unsigned char>* bytes, std::string* path);
// The stream's path in the folder, or "" (after one line) when it has none.
std::string contentStreamPath(Production& production);
// What startUp tells the content record of the choices it made, for reloads.
void noteContentFont(Production& production, int pixelHeight);

// Once a frame, before the frame is drawn.
void updateContent(Show& show);
// Stops the reload thread and the watch and frees the record.
void endContent(Production& production);

// For tests and the benchmark: when the last save was noticed and when it
// went in (monotonic seconds), how many went in while the show ran, and how
// many were refused (broken, cut off).
struct ContentTiming {
    double noticed = 0;
    double applied = 0;
    int taken = 0;
    int refused = 0;
};
ContentTiming contentTiming(const Production& production);
