/*
 * Lets a test draw single frames of the show into an offscreen GL context, at rows it chooses, and
 * read the pixels back. openShow rebuilds one static Show and points its clock and end routine at
 * variables kept here; drawFrameAt sets the row, which drawFrame reads back through harnessRow,
 * and readFrame fetches the result. The test textures and decodeTestColour are two halves of one
 * scheme, so that a pixel tells which texture was drawn. Drawing, reading and uploading need the
 * context that openShow makes and closeShow destroys.
 */
#include "tests/production/show_harness.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/textures.h"
#include "assets/textures_testing.h"
#include "platform/display_fake.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "tests/support/track_data.h"

namespace {

// The show's context, fresh at every openShow.
Show show{};
// Time stands still between frames: the row changes only through drawFrameAt or a seek by the
// show.
double currentRow = 0.0;
int endCount = 0;

int presentsAtEnd = -1;

int clockReads = 0;

double harnessRow(void*) {
    ++clockReads;
    return currentRow;
}
void harnessSeek(void*, double row) { currentRow = row; }
// This clock cannot be paused; a test that needs a pause installs another clock after openShow.
void harnessPause(void*, bool) {}
bool harnessPaused(void*) { return false; }
// Counts the request instead of ending the process. The copy of the swap count shows whether the
// last frame had been presented by then.
void harnessEnd() {
    ++endCount;
    presentsAtEnd = fakeDisplay.swaps;
}

}  // namespace

void freshShowOnFakeDisplay(Show& fresh, int width, int height) {
    installFakeDisplay();
    // Assigned in place, so that references to the show's members, which the fixtures bind before
    // SetUp runs, stay valid.
    fresh = Show{};
    GlWindow& window = fresh.glWindow;
    window.backend = &fakeDisplayBackend;
    window.displayMode = {width, height, 24, 60};
    // The entry points come from EGL and not from the fake display, because the frames are really
    // drawn.
    window.gl = loadGlFunctions([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); });
    window.setDefaultGlState();
}

bool openShow(int width, int height, std::string* why) {
    if (!offscreenGlCreate(width, height, why)) return false;
    // Frames are presented to the fake display, which counts them.
    freshShowOnFakeDisplay(show, width, height);
    forgetFillState(show.production, show.glWindow.gl);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    show.production.clock = ShowClock{nullptr, harnessRow, harnessSeek, harnessPause, harnessPaused};
    show.production.setup.atEnd = ShowEnd::Exit;
    show.production.setup.endShow = harnessEnd;
    endCount = 0;
    presentsAtEnd = -1;
    clockReads = 0;
    return true;
}

void closeShow() {
    releaseTracks();
    uninstallFakeDisplay();
    offscreenGlDestroy();
}

Show& harnessShow() { return show; }

void releaseTracks() {
    releaseTrackSet(show.production.trackSet);
    show.production.trackSet = nullptr;
    // The slots hold the same pointers as the set's track list, so they must not outlive it.
    for (Track*& slot : show.production.tracks) slot = nullptr;
}

void useTracks(const ExeresEntry* table) {
    releaseTracks();
    registerExeresTable(table);
    requestShowTracks(show.production);
}

void drawFrameAt(double row) {
    currentRow = row;
    drawFrame(show);
}

int showEndCount() { return endCount; }
int clockReadCount() { return clockReads; }
int presentCount() { return fakeDisplay.swaps; }
int presentsBeforeEnd() { return presentsAtEnd; }

// Neighbouring ids differ by only 6 in red and green, which is within the decoder's tolerance, so
// blue, 97 apart modulo 256, separates them: id 1 is (6, 249, 97) and id 2 is (12, 243, 194).
Rgb testColour(int id) {
    if (id == 39) return {0, 255, 0};
    return {6 * id, 255 - 6 * id, (id * 97) % 256};
}

int decodeTestColour(const uint8_t* pixel) {
    const auto near = [pixel](Rgb c) {
        return std::abs(pixel[0] - c.r) <= 6 && std::abs(pixel[1] - c.g) <= 6 && std::abs(pixel[2] - c.b) <= 6;
    };
    if (near({0, 0, 0})) return 0;
    if (near({255, 255, 255})) return markerId;
    for (int id = 1; id <= 40; ++id)
        if (near(testColour(id))) return id;
    return unknownId;
}

void uploadTestTextures() {
    forgetTextureCoverage(show.production.textures);
    for (int id = 1; id <= 40; ++id) {
        const Rgb colour = testColour(id);
        unsigned char texels[4 * 4 * 4];
        for (int i = 0; i < 16; ++i) {
            const bool marker = i == 15 && id != 39;
            texels[i * 4 + 0] = static_cast<unsigned char>(marker ? 255 : colour.r);
            texels[i * 4 + 1] = static_cast<unsigned char>(marker ? 255 : colour.g);
            texels[i * 4 + 2] = static_cast<unsigned char>(marker ? 255 : colour.b);
            texels[i * 4 + 3] = 255;
        }
        glBindTexture(GL_TEXTURE_2D, GLuint(id));
        // Only level 0 is uploaded, and the default minifying filter needs mipmaps. Nearest
        // sampling also keeps the texel colours unmixed.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The top row first, as the texture loader uploads.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
}

void makeTransparent(int id) {
    forgetTextureCoverage(show.production.textures);
    const unsigned char texels[4] = {255, 0, 255, 0};
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

int Frame::idAtEye(double x, double y, double z) const {
    const Pixel p = projectEye(x, y, z);
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return unknownId;
    return idAt(p.x, p.y);
}

bool Frame::contains(int id) const {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (idAt(x, y) == id) return true;
    return false;
}

bool Frame::black() const {
    for (uint8_t channel : rgb)
        if (channel != 0) return false;
    return true;
}

Frame readFrame() {
    Frame frame;
    frame.width = show.glWindow.displayMode.dmPelsWidth;
    frame.height = show.glWindow.displayMode.dmPelsHeight;
    frame.rgb = offscreenGlReadRgb(frame.width, frame.height);
    return frame;
}

Pixel projectEye(double x, double y, double z) {
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(x, y, z, identity, projection, viewport, &wx, &wy, &wz);
    // GL counts rows from the bottom and Frame from the top: at height 360, a wy of 0.2 gives row
    // 359 and 359.5 gives row 0.
    return {int(std::floor(wx)), show.glWindow.displayMode.dmPelsHeight - 1 - int(std::floor(wy))};
}

TrackTable::TrackTable(const std::vector<TestTrack>& tracks) {
    // The entries keep raw pointers into these strings and blobs, so they are filled in a second
    // pass, when neither vector grows any more.
    names_.reserve(tracks.size());
    blobs_.reserve(tracks.size());
    for (const TestTrack& track : tracks) {
        names_.push_back(std::string("exeres/sync_") + track.name + ".vemb");
        std::vector<StoredKey> keys;
        for (const TestKey& key : track.keys) keys.push_back({key.row, key.value, uint8_t(key.kind)});
        std::vector<unsigned char> blob = encodeTrack(keys);
        // The length is taken before its own four bytes are added. A 20-byte track becomes 24
        // bytes, and the entry's third pointer, size - 4, lands on the length at offset 20.
        putInt32(blob, int32_t(blob.size()));
        blobs_.push_back(std::move(blob));
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        const std::vector<unsigned char>& blob = blobs_[i];
        entries_.push_back({names_[i].c_str(), blob.data(), blob.data() + blob.size() - 4});
    }
    entries_.push_back({nullptr, nullptr, nullptr});
}
