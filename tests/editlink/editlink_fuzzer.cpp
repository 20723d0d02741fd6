// Feeds arbitrary bytes to the editor link as the editor's side of a
// connection (through a socket pair, so nothing touches the network). Inputs
// whose first byte is even get the editor's greeting first, so the fuzzer
// spends its time on the commands. The link must not fault, must keep every
// track's rows strictly increasing, and must end connected or dropped.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editlink/editlink.h"

namespace {

constexpr int trackCount = 22;

struct Tracks {
    Track tracks[trackCount] = {};
};

EditLinkHost hostOf(Tracks& t) {
    return {&t,
            [](void* user) {
                for (Track& track : static_cast<Tracks*>(user)->tracks) clearKeys(&track);
            },
            [](void* user, int track, TrackKey key) {
                if (track < 0 || track >= trackCount || key.row < 0 || key.kind < 0 || key.kind > 3) std::abort();
                setKey(&static_cast<Tracks*>(user)->tracks[track], key);
            },
            [](void* user, int track, int32_t row) {
                if (track < 0 || track >= trackCount || row < 0) std::abort();
                deleteKey(&static_cast<Tracks*>(user)->tracks[track], row);
            },
            [](void*, int32_t row) {
                if (row < 0) std::abort();
            },
            [](void*, bool) {},
            [](void*) { return true; }};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32 * 1024) return 0;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    std::vector<unsigned char> stream;
    if (size > 0 && data[0] % 2 == 0) {
        static const char greeting[] = "hello, demo!";
        stream.assign(greeting, greeting + sizeof greeting - 1);
        stream.insert(stream.end(), data + 1, data + size);
    } else {
        stream.assign(data, data + size);
    }
    if (!stream.empty() && write(ends[1], stream.data(), stream.size()) != ssize_t(stream.size())) std::abort();
    shutdown(ends[1], SHUT_WR);

    Tracks tracks;
    EditLink link;
    for (int i = 0; i < trackCount; ++i) link.settings.trackNames.push_back("t" + std::to_string(i));
    link.socket = ends[0];
    link.state = EditLinkState::Greeting;
    link.phaseDeadline = 1e300;
    const EditLinkHost host = hostOf(tracks);
    // Once dropped the link would try the network: stop there.
    for (int i = 0; i < 4 && (link.state == EditLinkState::Greeting || link.state == EditLinkState::Connected); ++i)
        editLinkUpdate(link, host, double(i) * 1.5, true);
    if (link.state != EditLinkState::Idle || link.socket != -1) std::abort();

    for (Track& track : tracks.tracks) {
        for (int32_t k = 1; k < track.keyCount; ++k)
            if (track.keys[k].row <= track.keys[k - 1].row) std::abort();
        clearKeys(&track);
    }
    close(ends[1]);
    return 0;
}
