/*
 * Builds both pieces in sequence, each composed as a score, serialised to module bytes and
 * rendered from those same bytes. The opening is delivered as a module, its render serving for
 * measurement and listening; the closing's module is only an intermediate, whose render is
 * resampled and encoded.
 */
#include "tools/music/music.h"

#include <algorithm>
#include <cmath>

#include "tools/music/render.h"
#include "tools/music/score.h"
#include "tools/vorbis/vorbis_encoder.h"

bool makeMusic(MusicOutput& out) {
    out.module = writeXm(composeOpening());
    if (out.module.empty()) return false;
    if (!renderModule(out.module, kMusicRate, out.moduleAudio)) return false;
    // Samples are interleaved in pairs, so half the count is the number of frames.
    out.moduleSeconds = double(out.moduleAudio.size() / 2) / kMusicRate;
    out.modulePeak = peakLevel(out.moduleAudio);

    const std::vector<uint8_t> closing = writeXm(composeClosing());
    if (closing.empty()) return false;
    std::vector<int16_t> rendered;
    if (!renderModule(closing, kStreamRenderRate, rendered)) return false;
    out.streamAudio = resampleStereo(rendered, kStreamRenderRate, kMusicRate);
    out.streamSeconds = double(out.streamAudio.size() / 2) / kMusicRate;
    out.streamPeak = 0;
    for (float s : out.streamAudio) out.streamPeak = std::max(out.streamPeak, std::fabs(s));
    // A fixed serial number keeps the file the same from run to run.
    const VorbisEncoding encoding = {2, kMusicRate, 0.4f, 0x42726973, "Party closing"};
    return encodeVorbis(out.streamAudio, encoding, out.stream);
}
