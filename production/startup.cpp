// The start-up sequence and the bitmap-font display lists.
#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "assets/textures.h"
#include "audio/audio.h"
#include "platform/library_loader.h"
#include "platform/pages.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "sync/sync.h"
#include "sync/track_data.h"

const char* const showTrackNames[showTrackCount] = {
#define DEMO_TRACK_NAME(slot, name) name,
    DEMO_SHOW_TRACKS(DEMO_TRACK_NAME)
#undef DEMO_TRACK_NAME
};

// The closing's stream, beside the program.
constexpr const char* streamFileName = "brisel2.ogg";

void endProcess() {
    std::fflush(stdout);
    _exit(0);
}

// FreeType stands in for the system's font table: installing opens a face on
// the bytes in memory, and a font is found by its family name while it is
// installed.
bool installFontFromMemory(Production& production, const unsigned char* bytes, uint32_t length) {
    removeInstalledFont(production);
    if (FT_Init_FreeType(&production.fontLibrary) != 0) {
        production.fontLibrary = nullptr;
        return false;
    }
    if (FT_New_Memory_Face(production.fontLibrary, bytes, FT_Long(length), 0, &production.installedFont) != 0) {
        production.installedFont = nullptr;
        removeInstalledFont(production);
        return false;
    }
    return true;
}

void removeInstalledFont(Production& production) {
    if (production.installedFont != nullptr) FT_Done_Face(production.installedFont);
    if (production.fontLibrary != nullptr) FT_Done_FreeType(production.fontLibrary);
    production.installedFont = nullptr;
    production.fontLibrary = nullptr;
}

namespace {

// Windows-1252 code points 0x80 to 0x9F; the five undefined ones map to
// themselves, as the system's code page does.
constexpr uint16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t windows1252ToUnicode(int code) {
    if (code >= 0x80 && code < 0xA0) return cp1252High[code - 0x80];
    return uint32_t(code);
}

constexpr uint16_t heavyWeight = 900;

// Compiles one glyph into `list` as a GL bitmap. A glyph that cannot be
// loaded leaves its list empty.
void compileGlyph(FT_Face face, int code, bool embolden, GLuint list, std::vector<unsigned char>* rows) {
    FT_UInt glyph = FT_Get_Char_Index(face, windows1252ToUnicode(code));
    glNewList(list, GL_COMPILE);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The same synthetic strength as FreeType's own emboldening; the
            // advance grows with the outline.
            FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
            FT_Outline_Embolden(&slot->outline, strength);
            slot->advance.x += strength;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap& bitmap = slot->bitmap;
            const int width = int(bitmap.width);
            const int height = int(bitmap.rows);
            const int stride = (width + 7) / 8;
            // GL bitmaps run bottom row first; FreeType's top row first.
            rows->assign(size_t(stride) * size_t(height), 0);
            for (int y = 0; y < height; ++y) {
                const int pitch = bitmap.pitch;
                const unsigned char* source =
                    pitch >= 0 ? bitmap.buffer + y * pitch : bitmap.buffer + (height - 1 - y) * -pitch;
                std::memcpy(rows->data() + size_t(height - 1 - y) * size_t(stride), source, size_t(stride));
            }
            glBitmap(width, height, GLfloat(-slot->bitmap_left), GLfloat(height - slot->bitmap_top),
                     GLfloat(slot->advance.x) / 64.0f, 0.0f, rows->empty() ? nullptr : rows->data());
        }
    }
    glEndList();
}

}  // namespace

void buildFontLists(Production& production, const GlWindow& window, const char* faceName) {
    production.fontListBase = glGenLists(256);
    // The system matches fonts by family name; with no installed font of that
    // name there is nothing to draw the glyphs from, and the lists stay empty.
    FT_Face face = production.installedFont;
    if (face == nullptr || face->family_name == nullptr || faceName == nullptr ||
        std::strcmp(face->family_name, faceName) != 0 || production.fontListBase == 0)
        return;
    // A negative height asks for the character height in pixels, so the em
    // is that many pixels.
    const int characterHeight = window.displayMode.dmPelsWidth / 25;
    if (characterHeight <= 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(characterHeight)) != 0) return;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool embolden = os2 == nullptr || os2->usWeightClass < heavyWeight;

    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<unsigned char> rows;
    for (int code = 0; code < 255; ++code) compileGlyph(face, code, embolden, production.fontListBase + code, &rows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
}

uint32_t createStream(const AudioApi& api) {
    const std::vector<std::string> folders = programDataFolders();
    const std::string path = findProgramFile(streamFileName, folders);
    if (path.empty()) {
        std::string where;
        for (const std::string& folder : folders) where += (where.empty() ? "" : ", ") + folder;
        std::fprintf(stderr, "demo: cannot find %s (looked in %s); the closing plays without it\n", streamFileName,
                     where.c_str());
        return 0;
    }
    const uint32_t handle = api.BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    if (handle == 0)
        std::fprintf(stderr,
                     "demo: cannot play %s (not a readable Ogg Vorbis file of at most %llu MiB); the closing "
                     "plays without it\n",
                     path.c_str(), static_cast<unsigned long long>(BASS_MAX_FILE_BYTES >> 20));
    return handle;
}

void requestShowTracks(Production& production) {
    production.trackSet = newTrackSet(showTrackSetName);
    // No set, no tracks: the slots stay empty and read 0.
    if (production.trackSet == nullptr) return;
    for (int i = 0; i < showTrackCount; ++i)
        production.tracks[i] = requestTrack(production.trackSet, showTrackNames[i]);
    if (production.tracksFolder != nullptr)
        loadTracksFromFolder(production.tracksFolder, production.trackSet->baseName, showTrackNames, production.tracks,
                             showTrackCount);
}

namespace {

void createAudioChannels(Audio& audio, const Production& production) {
    if (audio.api.BASS_Init) audio.api.BASS_Init(production.audioDevice, outputSampleRate, 0, nullptr, nullptr);
    if (audio.api.BASS_StreamCreateFile) audio.streamHandle = createStream(audio.api);
    if (audio.api.BASS_MusicLoad)
        audio.musicHandle =
            audio.api.BASS_MusicLoad(1, embeddedModule.data, 0, embeddedLength(embeddedModule), BASS_MUSIC_PRESCAN, 0);
}

// Without the audio library the show still loads everything and plays
// silently on the wall clock; only the calls into the library are left out.
bool setUpAudio(Show& show) {
    if (!bindAudioApi(show.audio)) return false;
    createAudioChannels(show.audio, show.production);
    return true;
}

}  // namespace

// The audio set-up under way on its thread, and what it came to.
struct AudioSetUp {
    std::thread thread;
    bool bound = false;
};

void beginAudioSetUp(Show& show) {
    if (show.production.audioSetUp != nullptr) return;
    auto* setUp = new AudioSetUp;
    try {
        setUp->thread = std::thread([&show, setUp] { setUp->bound = setUpAudio(show); });
    } catch (const std::system_error&) {
        delete setUp;  // start-up does it on its own thread
        return;
    }
    show.production.audioSetUp = setUp;
}

namespace {

// Waits for the audio set-up begun on its thread, or does it here when no
// thread could be had; whether the library is bound.
bool finishAudioSetUp(Show& show) {
    AudioSetUp* setUp = show.production.audioSetUp;
    if (setUp == nullptr) return setUpAudio(show);
    setUp->thread.join();
    const bool bound = setUp->bound;
    delete setUp;
    show.production.audioSetUp = nullptr;
    return bound;
}

}  // namespace

void startUp(Show& show) {
    Production& production = show.production;
    if (production.clock.row == nullptr) production.clock = liveClock(show);
    forgetFillState(production);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    installFontFromMemory(production, embeddedFont.data, embeddedLength(embeddedFont));
    buildFontLists(production, show.glWindow, "Hero Of Fools");
    removeInstalledFont(production);

    // The binding, the output, the stream's headers and the module's prescan
    // take a thread of their own beside the track requests and the uploads
    // (begun already when the entry began it during the display's bring-up);
    // both channels exist before the music starts.
    beginAudioSetUp(show);
    requestShowTracks(production);
    GLuint names[40];
    glGenTextures(40, names);
    production.textures.generateMipmap = show.glWindow.generateMipmap;
    loadEmbeddedTextures(production.textures);
    const bool audio = finishAudioSetUp(show);
    // What start-up freed (the pictures the driver did not reuse, the font,
    // the prescan) goes back to the system before the show begins.
    returnFreedHeapMemory();

    if (audio) {
        if (show.audio.api.BASS_Start) show.audio.api.BASS_Start();
        if (show.audio.api.BASS_ChannelPlay) show.audio.api.BASS_ChannelPlay(show.audio.musicHandle, 0);
    } else {
        startSilentClock(show.audio);
    }
    landAtStart(production, production.startRow, production.startPaused);
}
