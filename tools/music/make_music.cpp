// make_music: composes the show's module and closing stream and writes them.
//
// Usage: make_music <music.xm> <brisel2.ogg> [<opening.wav> <closing.wav>]
// The optional WAV files hold the renders, for listening. Prints the length and peak level of each; exits 1 when
// anything cannot be built or written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/music/music.h"

namespace {

// Binary mode keeps Windows from turning newline bytes into CR LF pairs inside the data.
bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// A 16-bit stereo PCM WAV file.
bool writeWav(const char* path, const std::vector<int16_t>& stereo) {
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&b](unsigned v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    const uint32_t dataBytes = uint32_t(stereo.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(kMusicRate);
    u32(kMusicRate * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : stereo) u16(uint16_t(s));
    return writeFile(path, b);
}

// Raising a peak of 0 to 1 gives silence about -90.3 dBFS instead of minus infinity; 32768 gives
// 0.
double dbfs(int peak) { return 20.0 * std::log10(std::max(peak, 1) / 32768.0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: make_music <music.xm> <brisel2.ogg> [<opening.wav> <closing.wav>]\n");
        return 1;
    }
    MusicOutput out;
    if (!makeMusic(out)) {
        std::fprintf(stderr, "make_music: composing failed\n");
        return 1;
    }
    if (!writeFile(argv[1], out.module) || !writeFile(argv[2], out.stream)) {
        std::fprintf(stderr, "make_music: cannot write the output files\n");
        return 1;
    }
    std::vector<int16_t> stream(out.streamAudio.size());
    for (size_t i = 0; i < stream.size(); ++i) {
        // The clamp must come before the cast: a sample of 1.0 scales to 32768, one more than
        // int16_t holds, and is stored as 32767.
        stream[i] = int16_t(std::lround(std::clamp(out.streamAudio[i] * 32768.0f, -32768.0f, 32767.0f)));
    }
    if (argc == 5 && (!writeWav(argv[3], out.moduleAudio) || !writeWav(argv[4], stream))) {
        std::fprintf(stderr, "make_music: cannot write the WAV files\n");
        return 1;
    }
    std::printf("%s: %zu bytes, %.2f s, peak %.2f dBFS\n", argv[1], out.module.size(), out.moduleSeconds,
                dbfs(out.modulePeak));
    // The stream's peak is not clamped, so audio beyond full scale shows as a positive level: 1.1
    // becomes 36044, about +0.83 dBFS.
    std::printf("%s: %zu bytes, %.2f s, peak before encoding %.2f dBFS\n", argv[2], out.stream.size(),
                out.streamSeconds, dbfs(int(out.streamPeak * 32768.0f)));
    return 0;
}
