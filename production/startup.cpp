// The start-up sequence.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "assets/textures.h"
#include "audio/audio.h"
#include "platform/heap.h"
#include "platform/library_loader.h"
#include "production/content.h"
#include "production/fill.h"
#include "production/fonts.h"
#include "production/production.h"
#include "production/tracks.h"
#include "shell/gl_window.h"

// The closing's stream, beside the program.
constexpr const char* streamFileName = "brisel2.ogg";

void endProcess() {
    std::fflush(stdout);
    _exit(0);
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

namespace {

int outputDevice(SoundOutput output) {
    switch (output) {
        case SoundOutput::NullSink: return 0;
        case SoundOutput::Pulled: return BASS_DEVICE_PULL;
        case SoundOutput::DefaultDevice: break;
    }
    return -1;
}

// A content folder's stream and module first; the built-in ones when it has
// none or they are broken (named in one line).
void createAudioChannels(Audio& audio, Production& production) {
    if (audio.api.BASS_Init)
        audio.api.BASS_Init(outputDevice(production.setup.soundOutput), outputSampleRate, 0, nullptr, nullptr);
    if (audio.api.BASS_StreamCreateFile && !production.setup.streamLater) {
        const std::string path = contentStreamPath(production);
        if (!path.empty()) {
            audio.streamHandle = audio.api.BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
            if (audio.streamHandle == 0)
                std::fprintf(stderr, "demo: cannot take %s (not a whole Ogg Vorbis file); the built-in stream plays\n",
                             path.c_str());
        }
        if (audio.streamHandle == 0) audio.streamHandle = createStream(audio.api);
    }
    if (audio.api.BASS_MusicLoad) {
        std::vector<unsigned char> module;
        std::string path;
        if (contentModule(production, &module, &path)) {
            audio.musicHandle =
                audio.api.BASS_MusicLoad(1, module.data(), 0, uint32_t(module.size()), BASS_MUSIC_PRESCAN, 0);
            if (audio.musicHandle == 0)
                std::fprintf(stderr, "demo: cannot take %s (not a whole module); the built-in music plays\n",
                             path.c_str());
        }
        if (audio.musicHandle == 0)
            audio.musicHandle = audio.api.BASS_MusicLoad(1, embeddedModule.data, 0, embeddedLength(embeddedModule),
                                                         BASS_MUSIC_PRESCAN, 0);
    }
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
    forgetFillState(production, show.glWindow.gl);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const ProductionSetup& setup = production.setup;
    const int32_t displayWidth = setup.displayWidth > 0 ? setup.displayWidth : show.glWindow.displayMode.dmPelsWidth;
    // The pictures' decoding begins here unless the entry began it already.
    beginContent(production);
    std::vector<unsigned char> fontBytes;
    std::string fontFamily;
    if (contentFont(production, &fontBytes, &fontFamily)) {
        production.fontListBase = buildFontLists(fontBytes.data(), uint32_t(fontBytes.size()), fontFamily.c_str(),
                                                 fontPixelHeight(displayWidth));
    } else {
        production.fontListBase = buildFontLists(embeddedFont.data, embeddedLength(embeddedFont), "Hero Of Fools",
                                                 fontPixelHeight(displayWidth));
    }
    noteContentFont(production, fontPixelHeight(displayWidth));

    // The binding, the output, the stream's headers and the module's prescan
    // take a thread of their own beside the track requests and the uploads
    // (begun already when the entry began it during the display's bring-up);
    // both channels exist before the music starts.
    beginAudioSetUp(show);
    requestShowTracks(production);
    GLuint names[40];
    glGenTextures(40, names);
    production.textures.generateMipmap = show.glWindow.gl.generateMipmap;
    loadEmbeddedTextures(production.textures);
    finishContentPictures(production);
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
    landAtStart(production, setup.startRow, setup.startPaused);
}
