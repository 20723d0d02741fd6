// What the capture's pictures and stretches are made of, from lossless
// captures read back: multisampled and supersampled frames nearer a frame
// drawn three times larger and box-filtered than plain ones, the fill savings
// changing no pixel of a multisampled frame, and a stretch that is exactly the
// whole capture's frames and samples of its rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "capture/capture.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "sync/sync.h"
#include "tests/capture/capture_support.h"
#include "tests/support/offscreen_gl.h"

namespace {

constexpr int width = 320, height = 180;
constexpr int referenceScale = 3;

// The show drawn here at `scale` times the size, at each row, box-filtered
// down to width x height (RGB, top row first).
std::vector<std::vector<uint8_t>> referenceFrames(const std::vector<double>& rows) {
    const int w = width * referenceScale, h = height * referenceScale;
    std::string why;
    EXPECT_TRUE(offscreenGlCreate(w, h, &why)) << why;
    registerExeresTable(exeresTable);
    Show show{};
    show.glWindow.displayMode = {w, h, 24, 60};
    show.glWindow.gl = loadGlFunctions(offscreenGlProc);
    show.glWindow.setDefaultGlState();
    show.audio.settings.libraryPath = "/nonexistent/libbass.so";
    startUp(show);
    std::vector<std::vector<uint8_t>> frames;
    for (double row : rows) {
        composeFrame(show.production, show.audio, row);
        const std::vector<uint8_t> large = offscreenGlReadRgb(w, h);
        std::vector<uint8_t> small(size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < referenceScale; ++dy)
                        for (int dx = 0; dx < referenceScale; ++dx)
                            sum += large[(size_t(y * referenceScale + dy) * w + size_t(x * referenceScale + dx)) * 3 +
                                         size_t(c)];
                    const int n = referenceScale * referenceScale;
                    small[(size_t(y) * width + size_t(x)) * 3 + size_t(c)] = uint8_t((sum + n / 2) / n);
                }
        frames.push_back(std::move(small));
    }
    offscreenGlDestroy();
    releaseTrackSet(show.production.trackSet);
    return frames;
}

const std::string pictureSize = std::to_string(width) + "x" + std::to_string(height);

ReadBack losslessCapture(const Folder& folder, const std::string& name, const std::string& size, int fps, int frames,
                         std::vector<std::string> extra) {
    extra.push_back("lossless");
    const ChildRun run = runCapture(folder / name, size, fps, frames, extra);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    ReadBack r = readBack(folder / name);
    EXPECT_EQ(r.error, "");
    return r;
}

// Differences of a step or two in a channel are the filters' rounding.
constexpr int visibleDifference = 6;

int pixelError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixel) {
    int sum = 0;
    for (size_t c = 0; c < 3; ++c) sum += std::abs(int(a[pixel * 3 + c]) - int(b[pixel * 3 + c]));
    return sum;
}

// Where `better` differs visibly from the plain frame, its error against the
// reference is at most half of the plain frame's over the whole show, and
// no frame's is more than 0.7 of it (a few closing frames, whose differing
// pixels lie mostly along the ground strip's edge, come to 0.5-0.65 with 4
// samples).
void expectNearerTheReference(const char* what, const ReadBack& better, const ReadBack& plain,
                              const std::vector<std::vector<uint8_t>>& reference) {
    SCOPED_TRACE(what);
    ASSERT_EQ(better.frames.size(), reference.size());
    ASSERT_EQ(plain.frames.size(), reference.size());
    double betterTotal = 0, plainTotal = 0;
    size_t framesSeen = 0;
    for (size_t f = 0; f < reference.size(); ++f) {
        double betterError = 0, plainError = 0;
        size_t differing = 0;
        for (size_t p = 0; p < size_t(width) * height; ++p) {
            if (pixelError(better.frames[f], plain.frames[f], p) <= visibleDifference) continue;
            ++differing;
            betterError += pixelError(better.frames[f], reference[f], p);
            plainError += pixelError(plain.frames[f], reference[f], p);
        }
        betterTotal += betterError;
        plainTotal += plainError;
        // A frame with a few differing pixels says little.
        if (differing < 100) continue;
        ++framesSeen;
        EXPECT_LE(betterError, 0.7 * plainError) << "frame " << f << ": " << differing << " pixels differ";
    }
    EXPECT_GT(framesSeen, reference.size() / 2);
    EXPECT_LE(betterTotal, 0.5 * plainTotal);
}

// A frame a second over the whole show, plain, with 4 samples and drawn at
// twice the size, against the reference.
TEST(CapturePicture, MultisampledAndSupersampledFramesAreNearerTheShowAsDrawnLarger) {
    constexpr int fps = 1;
    constexpr int frames = 200;  // up to the show's end
    Folder folder;
    const ReadBack plain = losslessCapture(folder, "plain.mkv", pictureSize, fps, frames, {"samples=0"});
    const ReadBack multisampled = losslessCapture(folder, "samples.mkv", pictureSize, fps, frames, {"samples=4"});
    const ReadBack supersampled =
        losslessCapture(folder, "super.mkv", pictureSize, fps, frames, {"samples=0", "supersample=2"});
    ASSERT_GT(plain.frames.size(), 90u);
    std::vector<double> rows;
    for (size_t i = 0; i < plain.frames.size(); ++i) rows.push_back(captureRow(int64_t(i), fps));
    const std::vector<std::vector<uint8_t>> reference = referenceFrames(rows);
    expectNearerTheReference("--samples=4", multisampled, plain, reference);
    expectNearerTheReference("--supersample=2", supersampled, plain, reference);
}

// The closing, whose backdrop the savings keep and copy back: every frame,
// multisampled and plain, as without the savings.
TEST(CapturePicture, FillSavingsChangeNoPixelMultisampledOrPlain) {
    for (const char* samples : {"samples=4", "samples=0"}) {
        SCOPED_TRACE(samples);
        Folder folder;
        // Rows 2700 to 2860: the backdrop stands, then parts.
        const std::vector<std::string> stretch = {samples, "start=2700", "until=2860"};
        std::vector<std::string> off = stretch;
        off.push_back("nosavings");
        const ReadBack with = losslessCapture(folder, "with.mkv", pictureSize, 30, 0, stretch);
        const ReadBack without = losslessCapture(folder, "without.mkv", pictureSize, 30, 0, off);
        ASSERT_GT(with.frames.size(), 100u);
        ASSERT_EQ(with.frames.size(), without.frames.size());
        for (size_t f = 0; f < with.frames.size(); ++f)
            EXPECT_TRUE(with.frames[f] == without.frames[f]) << "frame " << f;
    }
}

// A stretch is the whole capture's frames of its rows, and its sound the
// whole capture's samples there, to the sample.
TEST(CapturePicture, AStretchIsTheWholeCapturesFramesAndSamplesOfItsRows) {
    constexpr int fps = 24;  // 1837.5 samples a frame: the spans alternate
    Folder folder;
    // From the music's fade to the stream's start and beyond.
    const double startRow = 850.5, untilRow = 1000.0;
    const int64_t first = captureFrameAtRow(startRow, fps);
    const int64_t end = captureFrameAtRow(untilRow, fps);
    // The whole capture up to the stretch's end.
    const ReadBack whole = losslessCapture(folder, "whole.mkv", "96x54", fps, int(end), {"samples=0"});
    const ReadBack stretch =
        losslessCapture(folder, "stretch.mkv", "96x54", fps, 0,
                        {"samples=0", "start=" + std::to_string(startRow), "until=" + std::to_string(untilRow)});
    ASSERT_GE(captureRow(first, fps), startRow);
    ASSERT_LT(captureRow(first - 1, fps), startRow);
    ASSERT_EQ(stretch.frames.size(), size_t(end - first));
    EXPECT_NEAR(stretch.duration, double(end - first) / fps, 1.5 / fps);
    ASSERT_EQ(whole.frames.size(), size_t(end));
    for (int64_t f = first; f < end; ++f)
        EXPECT_TRUE(stretch.frames[size_t(f - first)] == whole.frames[size_t(f)]) << "frame " << f;
    const int64_t from = captureSample(first, fps), to = captureSample(end, fps);
    ASSERT_EQ(int64_t(stretch.sound.size() / 2), to - from);
    const std::vector<int16_t> there(whole.sound.begin() + from * 2, whole.sound.begin() + to * 2);
    EXPECT_TRUE(stretch.sound == there);
    bool heard = false;
    for (int16_t s : there) heard = heard || s != 0;
    EXPECT_TRUE(heard);
}

}  // namespace
