// A stand-in for libbass.so whose position and play state the test sets
// through fakeBassSet. Built a second time without BASS_MusicLoad.
#include <cstdint>

namespace {
// One position and one state serve every handle: the functions below ignore the handle they are
// given.
uint64_t position = 0;
uint32_t active = 0;
// Counts calls to the BASS_ functions only; the two fakeBass functions leave it alone, so a test
// can read it without changing it.
uint32_t calls = 0;
}  // namespace

extern "C" {
void fakeBassSet(uint64_t bytes, uint32_t state) {
    position = bytes;
    active = state;
}
uint32_t fakeBassCalls() { return calls; }

int BASS_Init(int, uint32_t, uint32_t, void*, const void*) { return ++calls, 1; }
uint32_t BASS_StreamCreateFile(int, const void*, uint64_t, uint64_t, uint32_t) { return ++calls, 2; }
int BASS_Start(void) { return ++calls, 1; }
int BASS_ChannelPlay(uint32_t, int) { return ++calls, 1; }
int BASS_ChannelSetAttribute(uint32_t, uint32_t, float) { return ++calls, 1; }
uint64_t BASS_ChannelGetPosition(uint32_t, uint32_t) { return ++calls, position; }
// 16-bit stereo at 44100 Hz.
double BASS_ChannelBytes2Seconds(uint32_t, uint64_t bytes) {
    ++calls;
    // Four bytes make a frame, so 176400 bytes are 1.0 s and a partial frame is dropped. The
    // all-ones position stands for failure and becomes a negative time.
    return bytes == uint64_t(-1) ? -1.0 : double(bytes / 4) / 44100.0;
}
int BASS_ChannelPause(uint32_t) { return ++calls, 1; }
// Cuts to a whole frame before scaling to bytes: 0.5 s is 22050 frames, 88200 bytes.
uint64_t BASS_ChannelSeconds2Bytes(uint32_t, double seconds) { return ++calls, uint64_t(seconds * 44100) * 4; }
int BASS_ChannelSetPosition(uint32_t, uint64_t, uint32_t) { return ++calls, 1; }
uint32_t BASS_ChannelIsActive(uint32_t) { return ++calls, active; }
#ifndef FAKE_BASS_WITHOUT_MUSIC_LOAD
uint32_t BASS_MusicLoad(int, const void*, uint64_t, uint32_t, uint32_t, uint32_t) { return ++calls, 1; }
#endif
}
