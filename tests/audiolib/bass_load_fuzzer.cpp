// Arbitrary bytes as a module and as an Ogg stream from memory: neither may
// crash, and a channel that loads answers its calls.
#include <cstddef>
#include <cstdint>

#include "audiolib/bass.h"
#include "audiolib/bass_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = bassInitWithoutOutput(44100) != 0;
    if (!ready || size == 0) return 0;
    uint32_t handles[2] = {
        BASS_MusicLoad(1, data, 0, uint32_t(size), BASS_MUSIC_PRESCAN, 0),
        BASS_StreamCreateFile(1, data, 0, size, 0),
    };
    for (uint32_t h : handles) {
        if (!h) continue;
        BASS_ChannelPlay(h, 0);
        int16_t out[2 * 512];
        bassMix(out, 512);
        BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        BASS_ChannelSetPosition(h, 4, BASS_POS_BYTE);
        BASS_ChannelPause(h);
        bassFreeChannel(h);
    }
    return 0;
}
