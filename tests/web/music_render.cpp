// The show's music rendered offline by the audio library (pulled, no
// output), built natively and for node, so that tests/web/run.sh can tell
// whether the browser's build of the library plays the same samples bit for
// bit. Writes into OUT_DIR one raw 16-bit stereo file a case and calls.txt
// (every entry point's answer along the way):
//   whole.raw   the module from row 0 until it stops by itself;
//   stream.raw  module and stream together from the stream's row, as the
//               show plays its closing;
//   seeks.raw   seeks back and forth, across the stream's row, while playing;
//   end.raw     the module put at its last frame and one frame past it.
// Usage: music_render OUT_DIR STREAM_FILE
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "assets/exeres.h"
#include "audio/rates.h"
#include "audiolib/bass.h"
#include "production/player.h"
#include "production/production.h"

namespace {

constexpr uint32_t framesPerPull = 735;  // a 60 Hz frame's worth

struct Render {
    std::string dir;
    std::FILE* calls = nullptr;
    std::vector<int16_t> samples;
};

void note(Render& render, const std::string& line) { std::fprintf(render.calls, "%s\n", line.c_str()); }

void pull(Render& render, double seconds) {
    const uint32_t frames = uint32_t(seconds * outputSampleRate);
    std::vector<int16_t> block(size_t(framesPerPull) * 2);
    for (uint32_t done = 0; done < frames; done += framesPerPull) {
        const uint32_t n = frames - done < framesPerPull ? frames - done : framesPerPull;
        if (BASS_MixPull(block.data(), n) != int(n)) note(render, "pull failed");
        render.samples.insert(render.samples.end(), block.begin(), block.begin() + ptrdiff_t(n) * 2);
    }
}

bool save(Render& render, const char* name) {
    std::ofstream out(render.dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(render.samples.data()), std::streamsize(render.samples.size() * 2));
    render.samples.clear();
    return bool(out);
}

// The music at `row` and the stream where the show would have it, as a seek
// of the show puts them.
void seekBoth(Render& render, uint32_t music, uint32_t stream, double row, double streamRow) {
    const uint64_t at = BASS_ChannelSeconds2Bytes(music, secondsAtRow(row));
    note(render, "seek music to row " + std::to_string(row) + ": " + std::to_string(at) + " " +
                     std::to_string(BASS_ChannelSetPosition(music, at, BASS_POS_BYTE)));
    if (row >= streamRow) {
        const uint64_t offset = BASS_ChannelSeconds2Bytes(stream, secondsAtRow(row - streamRow));
        note(render, "seek stream: " + std::to_string(offset) + " " +
                         std::to_string(BASS_ChannelSetPosition(stream, offset, BASS_POS_BYTE)) + " play " +
                         std::to_string(BASS_ChannelPlay(stream, 0)));
    } else {
        note(render, "stream waits: " + std::to_string(BASS_ChannelPause(stream)) + " " +
                         std::to_string(BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: music_render OUT_DIR STREAM_FILE\n");
        return 2;
    }
    Render render;
    render.dir = argv[1];
    render.calls = std::fopen((render.dir + "/calls.txt").c_str(), "w");
    if (render.calls == nullptr) {
        std::fprintf(stderr, "music_render: cannot write into %s\n", argv[1]);
        return 1;
    }
    // The stream's row is the show's own, read from its tracks.
    registerExeresTable(exeresTable);
    Production production;
    requestShowTracks(production);
    const double streamRow = streamStartRow(production);
    note(render, "stream row " + std::to_string(streamRow));

    if (BASS_Init(BASS_DEVICE_PULL, outputSampleRate, 0, nullptr, nullptr) != 1) {
        std::fprintf(stderr, "music_render: the audio library cannot mix offline\n");
        return 1;
    }
    const auto load = [&] {
        return BASS_MusicLoad(1, embeddedModule.data, 0, embeddedLength(embeddedModule), BASS_MUSIC_PRESCAN, 0);
    };
    const uint32_t stream = BASS_StreamCreateFile(0, argv[2], 0, 0, 0);
    if (stream == 0) {
        std::fprintf(stderr, "music_render: cannot open the stream %s\n", argv[2]);
        return 1;
    }

    // The module's length: the first frame a seek refuses.
    uint32_t music = load();
    uint64_t inside = 0, beyond = uint64_t(3600) * outputSampleRate;
    while (beyond - inside > 1)
        (BASS_ChannelSetPosition(music, (inside + beyond) / 2 * 4, BASS_POS_BYTE) ? inside : beyond) =
            (inside + beyond) / 2;
    const uint64_t end = beyond * 4;
    note(render,
         "length " + std::to_string(end) + " = " + std::to_string(BASS_ChannelBytes2Seconds(music, end)) + " s");

    // The whole module, pulled until it reports it has stopped.
    music = load();
    note(render, "music " + std::to_string(music) + " play " + std::to_string(BASS_ChannelPlay(music, 0)));
    const uint64_t pullsAtMost = end / 4 / framesPerPull + 60;
    for (uint64_t pulls = 0; BASS_ChannelIsActive(music) == BASS_ACTIVE_PLAYING && pulls < pullsAtMost; ++pulls)
        pull(render, double(framesPerPull) / outputSampleRate);
    note(render, "whole: active " + std::to_string(BASS_ChannelIsActive(music)) + " at " +
                     std::to_string(BASS_ChannelGetPosition(music, BASS_POS_BYTE)));
    bool ok = save(render, "whole.raw");

    // Module and stream from the stream's row.
    music = load();
    seekBoth(render, music, stream, streamRow, streamRow);
    note(render, "play " + std::to_string(BASS_ChannelPlay(music, 0)));
    pull(render, 8.0);
    note(render, "positions " + std::to_string(BASS_ChannelGetPosition(music, BASS_POS_BYTE)) + " " +
                     std::to_string(BASS_ChannelGetPosition(stream, BASS_POS_BYTE)));
    ok = save(render, "stream.raw") && ok;

    // Seeks while playing: back before the stream, forward past it, a pause.
    for (const double row : {100.0, streamRow + 300.5, 1000.25, streamRow - 10.0, 2800.0}) {
        seekBoth(render, music, stream, row, streamRow);
        pull(render, 0.75);
    }
    note(render, "pause " + std::to_string(BASS_ChannelPause(music)) + " " + std::to_string(BASS_ChannelPause(stream)));
    pull(render, 0.25);
    note(render,
         "resume " + std::to_string(BASS_ChannelPlay(music, 0)) + " " + std::to_string(BASS_ChannelPlay(stream, 0)));
    pull(render, 0.5);
    ok = save(render, "seeks.raw") && ok;

    // The last frame, then one past the end.
    BASS_ChannelPause(stream);
    const uint64_t last = end - 4;
    note(render, "to the last frame " + std::to_string(BASS_ChannelSetPosition(music, last, BASS_POS_BYTE)) +
                     ", one past the end " + std::to_string(BASS_ChannelSetPosition(music, end + 4, BASS_POS_BYTE)));
    pull(render, 0.25);
    note(render, "end: active " + std::to_string(BASS_ChannelIsActive(music)) + " at " +
                     std::to_string(BASS_ChannelGetPosition(music, BASS_POS_BYTE)));
    ok = save(render, "end.raw") && ok;

    ok = std::fclose(render.calls) == 0 && ok;
    if (!ok) std::fprintf(stderr, "music_render: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
