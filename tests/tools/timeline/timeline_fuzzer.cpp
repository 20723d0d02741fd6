// Any document either parses into tracks whose files decode back to the same
// keys, or is refused with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/timeline/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Timeline timeline;
    std::string error;
    if (!parseTimeline(std::string(reinterpret_cast<const char*>(data), size), timeline, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const TimelineTrack& track : timeline.tracks) {
        std::vector<TimelineKey> back;
        if (!decodeTrack(encodeTrack(track.keys), back, error) || back.size() != track.keys.size()) std::abort();
        for (size_t i = 0; i < back.size(); ++i) {
            if (back[i].row != track.keys[i].row || back[i].value != track.keys[i].value ||
                back[i].kind != track.keys[i].kind || (i && back[i].row <= back[i - 1].row))
                std::abort();
        }
        dumpTrack(back);
    }
    return 0;
}
