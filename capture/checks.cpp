// What a capture refuses before any work: settings it cannot honour.
#include <cctype>
#include <cstdio>

#include "capture/capture.h"

namespace {

// Settings are tested one at a time in a fixed order, and the first that fails gives the text
// returned, so several bad settings report just one reason. The lower-cased extension is read
// first, since later rules lean on it: the even-side and H.264 size tests pass over stills and
// lossless files. The kind is written only once nothing has been refused.
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/out.v2/clip" gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // Without the cast, a byte above 127 could reach tolower as a negative number, which is
    // undefined.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string checkCaptureSettings(const CaptureSettings& s, VideoKind* kind) {
    const std::string ext = lowerExtension(s.path);
    if (s.path.empty()) return "no file to record to";
    const bool jpeg = ext == "jpg" || ext == "jpeg";
    const bool still = ext == "png" || jpeg;
    if (ext != "mp4" && ext != "mkv" && !still)
        return "cannot record to '" + s.path +
               "': the name must end in .mp4 (H.264 and AAC), .mkv (H.264 and FLAC), or .png or .jpg (one frame)";
    if (s.lossless && ext != "mkv") return "--lossless records FFV1 and FLAC, which need a .mkv file";
    if (still && s.untilRow >= 0) return "a still holds the one frame at --start; --until is for a video";
    char text[200];
    if (s.width < recordMinSide || s.height < recordMinSide || s.width > recordMaxWidth || s.height > recordMaxHeight) {
        std::snprintf(text, sizeof text, "bad size %dx%d: each side from %d to %dx%d", s.width, s.height, recordMinSide,
                      recordMaxWidth, recordMaxHeight);
        return text;
    }
    // 4:2:0 colour shares one sample among 2x2 pixels; 1921x1080 is refused here but passes as
    // .png.
    if (!s.lossless && !still && (s.width % 2 != 0 || s.height % 2 != 0)) {
        std::snprintf(text, sizeof text, "bad size %dx%d: H.264 needs an even width and height", s.width, s.height);
        return text;
    }
    if (!s.lossless && !still && (s.width > recordMaxH264Width || s.height > recordMaxH264Height)) {
        std::snprintf(text, sizeof text,
                      "bad size %dx%d: H.264 is recorded up to %dx%d, the largest picture video sites and players "
                      "take (--lossless records larger ones)",
                      s.width, s.height, recordMaxH264Width, recordMaxH264Height);
        return text;
    }
    if (s.fps < 1 || s.fps > recordMaxFps) {
        std::snprintf(text, sizeof text, "bad rate %d: from 1 to %d frames a second", s.fps, recordMaxFps);
        return text;
    }
    if (s.quality < 0 || s.quality > recordMaxQuality) {
        std::snprintf(text, sizeof text, "bad quality %d: an H.264 CRF from 0 to %d (lower is better)", s.quality,
                      recordMaxQuality);
        return text;
    }
    // The default is -1, so it has to be let through before the test for negative counts.
    if (s.samples != captureDefaultSamples && (s.samples < 0 || s.samples > recordMaxSamples)) {
        std::snprintf(text, sizeof text, "bad sample count %d: from 0 (plain) to %d", s.samples, recordMaxSamples);
        return text;
    }
    if (s.supersample < 1 || s.supersample > recordMaxSupersample) {
        std::snprintf(text, sizeof text, "bad supersampling %d: from 1 to %d", s.supersample, recordMaxSupersample);
        return text;
    }
    // Written as a negation so that a NaN, which fails every comparison, is refused too.
    if (!(s.startRow >= 0)) return "the stretch cannot start before the show";
    // An until row equal to the start would leave an empty stretch; a negative one means the
    // show's end and skips this test.
    if (s.untilRow >= 0 && !(s.untilRow > s.startRow)) return "--until must come after --start";
    // A caller that wants only the verdict passes null. The last branch can only be .mkv, as other
    // names were refused above.
    if (kind)
        *kind = jpeg           ? VideoKind::JpegStill
                : still        ? VideoKind::PngStill
                : s.lossless   ? VideoKind::Ffv1Flac
                : ext == "mp4" ? VideoKind::H264Aac
                               : VideoKind::H264Flac;
    return "";
}
