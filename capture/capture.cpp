// The capture from the user's side: the checks of the file system, the
// offscreen show's frames handed to the encoder's thread, the lines it
// prints, and the care for the user's files.
#include "capture/capture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/capture_show.h"
#include "capture/encoder.h"
#include "capture/pipeline.h"
#include "platform/timing.h"

namespace {

// "a/b.mp4" gives "a", "/b.mp4" gives "/" and a bare name gives ".", so the result is never empty
// and can go to stat and access.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "1:42.4" / "0:07"
std::string clockText(double seconds, bool tenths) {
    // Written as a negated test so that NaN becomes 0 as well: a comparison with NaN is false, and
    // NaN must not reach the int cast below.
    if (!(seconds >= 0)) seconds = 0;
    char text[32];
    const int minutes = int(seconds / 60);
    // The rest keeps its fraction: the tenths form pads it to four characters (7 gives 0:07.0),
    // the other form cuts it (7.9 gives 0:07).
    const double rest = seconds - minutes * 60.0;
    if (tenths) std::snprintf(text, sizeof text, "%d:%04.1f", minutes, rest);
    else std::snprintf(text, sizeof text, "%d:%02d", minutes, int(rest));
    return text;
}

// SIGINT and SIGTERM ask the capture to stop; the loop looks at this flag.
volatile sig_atomic_t interruptSignal = 0;
// Does nothing but store the signal's number, which a handler may do to a volatile sig_atomic_t.
// Signal numbers are nonzero, so 0 means no interrupt.
void onInterrupt(int signal) { interruptSignal = signal; }

// Catches both signals for as long as it lives and puts the previous actions back when its scope
// ends, whichever return is taken.
struct SignalGuard {
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    SignalGuard() {
        // Cleared before the handlers go in: a flag left by an earlier capture would stop this one
        // at once, and clearing it afterwards could lose a new signal.
        interruptSignal = 0;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
    }
    ~SignalGuard() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
};

struct Progress {
    bool terminal = false;
    bool quiet = false;
    double start = 0;
    double lastShown = -1;
    int64_t total = 0;
    int fps = 60;

    void show(int64_t done, bool last) {
        if (quiet || !terminal) return;
        const double now = monotonicSeconds();
        // At most four redraws a second; the last call passes regardless, so that the line ends on
        // its final count.
        if (!last && now - lastShown < 0.25) return;
        lastShown = now;
        const double elapsed = now - start;
        // Speed is seconds of video per second of work. At 60 fps, 300 frames done in 2.5 s are 5
        // s of video, so 2x; 600 frames still to do are 10 s of video and take 5 s. The zero tests
        // avoid dividing before time has passed or a frame is done.
        const double speed = elapsed > 0 ? double(done) / fps / elapsed : 0;
        const double left = speed > 0 ? double(total - done) / fps / speed : 0;
        // The carriage return draws over the previous line, and the trailing spaces cover what a
        // longer one left behind.
        std::fprintf(stderr, "\rdemo: recording %3d%%  frame %lld/%lld  %.2fx real time  %s left   ",
                     total > 0 ? int(done * 100 / total) : 0, static_cast<long long>(done),
                     static_cast<long long>(total), speed, clockText(left, false).c_str());
        if (last) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
};

// Moves the finished file into place; without --force never over a file
// that appeared meanwhile.
bool placeFile(const std::string& temporary, const std::string& path, bool force, std::string* error) {
    if (force) {
        if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    } else {
        // The kernel tests the name and moves the file in one step, so a file created since
        // checkFiles makes this fail instead of being replaced.
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
        // A file system without the no-replace rename: a hard link fails the
        // same way when the name is taken.
        if (errno == EINVAL && link(temporary.c_str(), path.c_str()) == 0) {
            // The link gave the video its final name; the temporary name is now a second name for
            // the same file.
            unlink(temporary.c_str());
            return true;
        }
    }
    *error = "cannot move the video to " + path + ": " + std::strerror(errno);
    return false;
}

// For reasons found before the output is begun. Failures from creating the temporary file onward
// return captureFailed instead.
int refuse(const std::string& why) {
    std::fprintf(stderr, "demo: %s\n", why.c_str());
    return captureRefused;
}

// "" when FILE may be written, else why not.
std::string checkFiles(const CaptureSettings& settings) {
    const std::string& path = settings.path;
    struct stat info {};
    // An early look, so that a long recording is not made for a name it cannot have; placeFile
    // decides again at the end. The folder test comes first, so --force does not get past it.
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return path + " is a folder";
        if (!settings.force) return path + " exists; add --force to replace it";
    }
    const std::string folder = folderOf(path);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "no folder " + folder + " for " + path;
    // Write permission is asked of the folder, since creating the temporary file and renaming it
    // both change the folder's entries.
    if (access(folder.c_str(), W_OK) != 0) return "cannot write into " + folder;
    return "";
}

// The temporary file sits beside FILE, so that the rename cannot cross file
// systems; it gets the mode any new file gets.
bool makeTemporary(const std::string& path, std::string* temporary) {
    *temporary = path + ".part-XXXXXX";
    // Replaces the six X's in the string itself, so *temporary holds the real name from here on.
    const int fd = mkstemp(temporary->data());
    if (fd < 0) return false;
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // file goes from mkstemp's 0600 to 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return true;
}

// The frames recorded: [first, end) of the show's frames.
struct Stretch {
    int64_t first = 0;
    int64_t end = 0;
};

// Turns the start and until rows into a range of frames, cut to the show's end and to maxFrames.
// Returns "" when at least one frame is left, else the reason for the user.
std::string findStretch(const CaptureSettings& settings, int64_t showFrames, int64_t maxFrames, Stretch* stretch) {
    // Needs showFrames to be at least 1; openShowAndStretch deals with 0 before calling.
    const double lastRow = captureRow(showFrames - 1, settings.fps);
    stretch->first = captureFrameAtRow(settings.startRow, settings.fps);
    if (stretch->first >= showFrames) {
        char text[160];
        std::snprintf(text, sizeof text, "--start is at or past the show's end (its last frame is at %s)",
                      clockText(secondsAtRow(lastRow), true).c_str());
        return text;
    }
    stretch->end = showFrames;
    // A negative untilRow means no end was asked for.
    if (settings.untilRow >= 0) stretch->end = std::min(showFrames, captureFrameAtRow(settings.untilRow, settings.fps));
    if (stretch->end <= stretch->first) return "--until leaves no frame after --start";
    // Comes last and can only shorten: [600, 900) with maxFrames 1 becomes [600, 601). Zero sets
    // no limit.
    if (maxFrames > 0) stretch->end = std::min(stretch->end, stretch->first + maxFrames);
    return "";
}

// What is recorded, before it starts: the sample count chosen above all.
void describeCapture(const CaptureSettings& settings, const CaptureDrawing& drawing, const Stretch& stretch,
                     bool wholeShow) {
    std::string samples =
        drawing.samples == 0 ? "plain (no multisampling)" : std::to_string(drawing.samples) + " samples";
    // While the setting holds the default, the note measures against showSamples and quotes no
    // request; the other branch sets the number asked for beside the number offered.
    if (settings.samples == captureDefaultSamples && drawing.samples < showSamples)
        samples += " (the most this OpenGL offers)";
    else if (drawing.samples < settings.samples)
        samples += " (" + std::to_string(settings.samples) + " asked for; this OpenGL offers at most " +
                   std::to_string(drawing.offeredSamples) + ")";
    std::string drawn;
    if (settings.supersample > 1)
        drawn =
            ", drawn at " + std::to_string(drawing.width) + "x" + std::to_string(drawing.height) + " and filtered down";
    // The end is the first frame not recorded, so the times span whole frames: [120, 300) at 60
    // fps reads 0:02.0 to 0:05.0.
    const double from = double(stretch.first) / settings.fps;
    const double to = double(stretch.end) / settings.fps;
    const std::string span =
        wholeShow ? "the whole show, " + clockText(to, true) : clockText(from, true) + " to " + clockText(to, true);
    std::fprintf(stderr, "demo: recording %s: %dx%d at %d fps, %s%s, %s (%lld frames)\n", settings.path.c_str(),
                 settings.width, settings.height, settings.fps, samples.c_str(), drawn.c_str(), span.c_str(),
                 static_cast<long long>(stretch.end - stretch.first));
}

// Draws the stretch's frames and hands each to the pipeline as it is read
// back (captureReadbackSlots - 1 frames later). Returns the frames handed
// over; stops early on an interrupt or a failure.
int64_t recordFrames(CaptureShow* show, Pipeline* pipeline, const Stretch& stretch, Progress& progress) {
    // A frame's sound waits in slot frame % captureReadbackSlots until its pixels are read back.
    // The slot comes round again only captureReadbackSlots frames later, after that sound has been
    // handed over.
    std::vector<int16_t> slotAudio[captureReadbackSlots];
    // Before the stretch: the sound's actions and spans, nothing drawn.
    for (int64_t i = 0; i < stretch.first && !interruptSignal; ++i) mixCaptureFrame(show, i, &slotAudio[0]);

    auto handOver = [&](int64_t frame) {
        // Null ends the recording. No text is set here, because runCapture takes the error from
        // finishPipeline.
        FrameJob* job = takeJob(pipeline);
        if (!job) return false;
        const uint8_t* pixels = captureFramePixels(show, frame);
        // The job needs its own copy, since the read-back pixels are released right after while
        // the job is still to be encoded.
        if (pixels) std::memcpy(job->pixels.data(), pixels, job->pixels.size());
        releaseCapturePixels(show);
        if (!pixels) {
            giveBackJob(pipeline, job, "cannot read back a frame from OpenGL");
            return false;
        }
        // The swap passes the sound on without copying and leaves the job's old vector in the slot
        // to be filled again.
        job->audio.swap(slotAudio[frame % captureReadbackSlots]);
        sendJob(pipeline, job);
        return true;
    };
    int64_t handed = stretch.first;
    bool ok = true;
    for (int64_t i = stretch.first; ok && i < stretch.end && !interruptSignal; ++i) {
        drawCaptureFrame(show, i, &slotAudio[i % captureReadbackSlots]);
        // With 3 slots and a stretch starting at 100, frame 100 is handed over once 102 is drawn;
        // from then on one frame goes out for each one drawn.
        if (i - stretch.first >= captureReadbackSlots - 1) {
            ok = handOver(handed);
            if (ok) progress.show(++handed - stretch.first, false);
        }
    }
    // Hands over the frames still waiting in the slots when drawing ends. A stretch shorter than
    // captureReadbackSlots goes out entirely here.
    while (ok && !interruptSignal && handed < stretch.end) {
        ok = handOver(handed);
        if (ok) progress.show(++handed - stretch.first, false);
    }
    return handed - stretch.first;
}

// The offscreen show and the frames it records, or a reason to refuse.
bool openShowAndStretch(const CaptureSettings& settings, const CaptureLimits& limits, CaptureShow** show,
                        Stretch* stretch, std::string* error) {
    CaptureShowSetup setup;
    setup.width = settings.width;
    setup.height = settings.height;
    setup.fps = settings.fps;
    setup.samples = settings.samples;
    setup.supersample = settings.supersample;
    setup.fillSavings = limits.fillSavings;
    setup.audio = limits.audio;
    setup.contentFolder = settings.contentDir;
    *show = openCaptureShow(setup, error);
    if (!*show) return false;
    const int64_t showFrames = captureFrameCount(*show);
    if (showFrames == 0) *error = "the show's timeline never reaches its end";
    else *error = findStretch(settings, showFrames, limits.maxFrames, stretch);
    // Both branches above set the error, "" included, so it alone decides. The show is closed here
    // because the callers return at once on false.
    if (!error->empty()) {
        closeCaptureShow(*show);
        *show = nullptr;
        return false;
    }
    if (!limits.quiet)
        describeCapture(settings, captureDrawing(*show), *stretch, stretch->first == 0 && stretch->end == showFrames);
    return true;
}

// How the frames went.
struct Outcome {
    // True only when the encoder opened, the pipeline reported no error and, unless interrupted,
    // the encoder finished the file.
    bool ok = false;
    bool interrupted = false;
    int64_t frames = 0;  // handed to the encoder
    std::string error;
};

// The video into place and the summary, or the unfinished file removed and
// why; the capture's exit code.
int finishCapture(const CaptureSettings& settings, const CaptureLimits& limits, const std::string& temporary,
                  Progress& progress, Outcome outcome, double started) {
    const std::string& path = settings.path;
    if (outcome.interrupted || !outcome.ok) {
        // The progress line has no newline yet, and the message would otherwise run on behind it.
        if (progress.terminal && !progress.quiet && outcome.frames > 0) std::fputc('\n', stderr);
        // Only the temporary file goes. A file that --force was to replace is still untouched, as
        // placeFile has not run.
        unlink(temporary.c_str());
        if (outcome.interrupted) {
            std::fprintf(stderr, "demo: recording interrupted at frame %lld of %lld; %s was not written\n",
                         static_cast<long long>(outcome.frames), static_cast<long long>(progress.total), path.c_str());
            return captureInterrupted;
        }
        // The user knows the file by its own name, not the temporary one.
        std::string& error = outcome.error;
        // The temporary name is longer than the path it was built from, so each replacement
        // shortens the text and the loop ends.
        for (size_t at = error.find(temporary); at != std::string::npos; at = error.find(temporary))
            error.replace(at, temporary.size(), path);
        std::fprintf(stderr, "demo: %s; the unfinished video was removed\n", error.c_str());
        return captureFailed;
    }
    std::string error;
    // The video is complete at this point, so a failed move keeps it under its temporary name and
    // tells the user where it is.
    if (!placeFile(temporary, path, settings.force, &error)) {
        std::fprintf(stderr, "demo: %s; the video stays in %s\n", error.c_str(), temporary.c_str());
        return captureFailed;
    }
    progress.show(outcome.frames, true);
    if (!limits.quiet) {
        struct stat written {};
        stat(path.c_str(), &written);
        // Counted from before the show was opened, so the final speed includes the setup, unlike
        // the speed in the progress line.
        const double took = monotonicSeconds() - started;
        const double length = double(outcome.frames) / settings.fps;
        std::fprintf(stderr, "demo: wrote %s: %dx%d at %d fps, %lld frames, %s, %.1f MiB in %s (%.2fx real time)\n",
                     path.c_str(), settings.width, settings.height, settings.fps,
                     static_cast<long long>(outcome.frames), clockText(length, true).c_str(),
                     double(written.st_size) / (1024.0 * 1024.0), clockText(took, false).c_str(), length / took);
    }
    return 0;
}

}  // namespace

int runCapture(const CaptureSettings& settings) { return runCapture(settings, CaptureLimits{}); }

namespace {

// A still: the frame at the start row alone, drawn as the video would draw
// it (the frame's row alone decides it), read back and written as PNG or
// JPEG.
int recordStill(const CaptureSettings& settings, const CaptureLimits& limits, VideoKind kind) {
    CaptureSettings one = settings;
    // A still has no end to respect: an --until at or before its frame would make findStretch
    // refuse. With maxFrames 1 the stretch is that single frame.
    one.untilRow = -1.0;
    CaptureLimits bounds = limits;
    bounds.maxFrames = 1;
    // Silences only the line describing a recording; the closing line below goes by the caller's
    // limits.
    bounds.quiet = true;
    CaptureShow* show = nullptr;
    Stretch stretch;
    std::string error;
    if (!openShowAndStretch(one, bounds, &show, &stretch, &error)) return refuse(error);
    const CaptureDrawing drawing = captureDrawing(show);
    // Takes the sound that drawCaptureFrame mixes along with the picture; a still makes no use of
    // it.
    std::vector<int16_t> audio;
    drawCaptureFrame(show, stretch.first, &audio);
    const uint8_t* pixels = captureFramePixels(show, stretch.first);
    std::string temporary;
    bool ok = false;
    if (!pixels) {
        error = "cannot read back a frame from OpenGL";
    } else if (!makeTemporary(settings.path, &temporary)) {
        error = "cannot create a file in " + folderOf(settings.path) + ": " + std::strerror(errno);
    } else {
        ok = writeStill(temporary, kind, pixels, drawing.width, drawing.height, settings.width, settings.height,
                        &error) &&
             placeFile(temporary, settings.path, settings.force, &error);
        // Reached by a failed write and a failed move alike; unlike a video, an unplaced still is
        // not kept.
        if (!ok) unlink(temporary.c_str());
    }
    // Held until now because writeStill reads them, and released while the show still exists.
    if (pixels) releaseCapturePixels(show);
    closeCaptureShow(show);
    if (!ok) {
        std::fprintf(stderr, "demo: %s\n", error.c_str());
        return captureFailed;
    }
    if (!limits.quiet) {
        const std::string samples = drawing.samples == 0 ? "plain" : std::to_string(drawing.samples) + " samples";
        std::fprintf(stderr, "demo: wrote %s: %dx%d, %s, the frame at %s\n", settings.path.c_str(), settings.width,
                     settings.height, samples.c_str(), clockText(double(stretch.first) / settings.fps, true).c_str());
    }
    return 0;
}

}  // namespace

// Goes from the cheap checks to the show, the temporary file, the encoder and the frames. Once the
// temporary file exists there is no early return: every result goes through finishCapture, which
// moves the file or deals with what is left.
int runCapture(const CaptureSettings& settings, const CaptureLimits& limits) {
    VideoKind kind{};
    std::string error = checkCaptureSettings(settings, &kind);
    if (error.empty()) error = checkFiles(settings);
    if (!error.empty()) return refuse(error);
    if (kind == VideoKind::PngStill || kind == VideoKind::JpegStill) return recordStill(settings, limits, kind);
    // Set up only for videos, after the checks; a still leaves the signals as they were.
    SignalGuard signals;
    const double started = monotonicSeconds();

    CaptureShow* show = nullptr;
    Stretch stretch;
    if (!openShowAndStretch(settings, limits, &show, &stretch, &error)) return refuse(error);
    const CaptureDrawing drawing = captureDrawing(show);
    std::string temporary;
    if (!makeTemporary(settings.path, &temporary)) {
        closeCaptureShow(show);
        std::fprintf(stderr, "demo: cannot create a file in %s: %s\n", folderOf(settings.path).c_str(),
                     std::strerror(errno));
        return captureFailed;
    }
    EncoderSettings encoding;
    encoding.path = temporary;
    encoding.kind = kind;
    encoding.width = settings.width;
    encoding.height = settings.height;
    encoding.sourceWidth = drawing.width;
    encoding.sourceHeight = drawing.height;
    encoding.fps = settings.fps;
    encoding.quality = settings.quality;
    Encoder* encoder = openEncoder(encoding, &error);

    Progress progress;
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.quiet = limits.quiet;
    progress.start = monotonicSeconds();
    progress.total = stretch.end - stretch.first;
    progress.fps = settings.fps;
    Outcome outcome;
    // A failed open does not return here, so that the show is still closed and finishCapture
    // removes the temporary file.
    outcome.ok = encoder != nullptr;
    if (outcome.ok) {
        // A job holds one frame at the drawn size, 4 bytes a pixel: 8294400 bytes at 1920x1080.
        // The cast stands first so that the product is computed in size_t.
        Pipeline* pipeline =
            startPipeline(encoder, size_t(drawing.width) * drawing.height * 4, captureReadbackSlots + 1);
        outcome.frames = recordFrames(show, pipeline, stretch, progress);
        // Comes before finishEncoder, as jobs already sent may still be on their way to the
        // encoder.
        error = finishPipeline(pipeline);
        outcome.ok = error.empty();
    }
    // Read once, after the pipeline has ended. A signal up to here discards the video; a later one
    // no longer stops it from being finished and moved into place.
    outcome.interrupted = interruptSignal != 0;
    if (outcome.ok && !outcome.interrupted) {
        outcome.ok = finishEncoder(encoder, &error);
        if (!outcome.ok && error.empty()) error = "cannot finish the video";
    }
    outcome.error = error;
    // Closed before finishCapture moves, measures or removes the file the encoder was given.
    closeEncoder(encoder);
    closeCaptureShow(show);
    return finishCapture(settings, limits, temporary, progress, outcome, started);
}
