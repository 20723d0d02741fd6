// The capture: checks, the offscreen show with its pulled sound, the
// pipeline from GL read-back to the encoder thread, progress, and the care
// for the user's files.
#include "capture/capture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "audio/audio.h"
#include "platform/offscreen_gl.h"
#include "platform/timing.h"
#include "production/production.h"
#include "sync/sync.h"

namespace {

// A timeline that has not ended by then never will.
constexpr double longestShowSeconds = 4 * 3600;

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "1:42.4" / "0:07"
std::string clockText(double seconds, bool tenths) {
    if (!(seconds >= 0)) seconds = 0;
    char text[32];
    const int minutes = int(seconds / 60);
    const double rest = seconds - minutes * 60.0;
    if (tenths) std::snprintf(text, sizeof text, "%d:%04.1f", minutes, rest);
    else std::snprintf(text, sizeof text, "%d:%02d", minutes, int(rest));
    return text;
}

// SIGINT and SIGTERM ask the capture to stop; the loop looks at this flag.
volatile sig_atomic_t interruptSignal = 0;
void onInterrupt(int signal) { interruptSignal = signal; }

struct SignalGuard {
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    SignalGuard() {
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

// A frame on its way from the GL thread to the encoder thread.
struct FrameJob {
    std::vector<uint8_t> pixels;
    std::vector<int16_t> audio;
};

// The hand-over between the two threads: a fixed set of jobs, so the GL
// thread waits when the encoder is behind instead of filling memory.
struct FramePipe {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<FrameJob*> free;
    std::deque<FrameJob*> full;
    bool closed = false;
    bool failed = false;
    std::string failure;
    int64_t encoded = 0;
};

void runEncoderThread(FramePipe* pipe, Encoder* encoder) {
    for (;;) {
        FrameJob* job;
        {
            std::unique_lock<std::mutex> guard(pipe->lock);
            pipe->changed.wait(guard, [pipe] { return !pipe->full.empty() || pipe->closed; });
            if (pipe->full.empty()) return;
            job = pipe->full.front();
            pipe->full.pop_front();
        }
        std::string error;
        bool ok = true;
        bool skip;
        {
            std::lock_guard<std::mutex> guard(pipe->lock);
            skip = pipe->failed;
        }
        if (!skip) {
            ok = encodeAudio(encoder, job->audio.data(), int(job->audio.size() / 2), &error) &&
                 encodeVideo(encoder, job->pixels.data(), &error);
        }
        std::lock_guard<std::mutex> guard(pipe->lock);
        if (!ok && !pipe->failed) {
            pipe->failed = true;
            pipe->failure = error;
        }
        if (ok && !skip) ++pipe->encoded;
        pipe->free.push_back(job);
        pipe->changed.notify_all();
    }
}

using GenBuffersFn = void (*)(GLsizei, GLuint*);
using DeleteBuffersFn = void (*)(GLsizei, const GLuint*);
using BindBufferFn = void (*)(GLenum, GLuint);
using BufferDataFn = void (*)(GLenum, GLsizeiptr, const void*, GLenum);
using MapBufferFn = void* (*)(GLenum, GLenum);
using UnmapBufferFn = GLboolean (*)(GLenum);

}  // namespace

struct CaptureShow {
    Show show{};
    int width = 0;
    int height = 0;
    int fps = 60;
    BassMixPullFn pull = nullptr;
    int64_t frames = 0;
    // Pixel-pack buffers: the read-back of a frame runs while the next ones
    // are drawn.
    GLuint packBuffers[captureReadbackSlots] = {};
    GenBuffersFn genBuffers = nullptr;
    DeleteBuffersFn deleteBuffers = nullptr;
    BindBufferFn bindBuffer = nullptr;
    BufferDataFn bufferData = nullptr;
    MapBufferFn mapBuffer = nullptr;
    UnmapBufferFn unmapBuffer = nullptr;
};

double captureRow(int64_t frame, int fps) { return rowAtVideoFrame(frame, fps); }

int64_t captureSample(int64_t frame, int fps) { return sampleAtVideoFrame(frame, fps, captureSampleRate); }

std::string checkCaptureSettings(const CaptureSettings& s, VideoKind* kind) {
    const std::string ext = lowerExtension(s.path);
    if (s.path.empty()) return "no file to record to";
    if (ext != "mp4" && ext != "mkv")
        return "cannot record to '" + s.path + "': the name must end in .mp4 (H.264 and AAC) or .mkv (H.264 and FLAC)";
    if (s.lossless && ext != "mkv") return "--lossless records FFV1 and FLAC, which need a .mkv file";
    char text[160];
    if (s.width < recordMinSide || s.height < recordMinSide || s.width > recordMaxWidth || s.height > recordMaxHeight) {
        std::snprintf(text, sizeof text, "bad size %dx%d: each side from %d to %dx%d", s.width, s.height, recordMinSide,
                      recordMaxWidth, recordMaxHeight);
        return text;
    }
    if (!s.lossless && (s.width % 2 != 0 || s.height % 2 != 0)) {
        std::snprintf(text, sizeof text, "bad size %dx%d: H.264 needs an even width and height", s.width, s.height);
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
    if (kind) *kind = s.lossless ? VideoKind::Ffv1Flac : ext == "mp4" ? VideoKind::H264Aac : VideoKind::H264Flac;
    return "";
}

CaptureShow* openCaptureShow(int width, int height, int fps, bool fillSavings, const AudioSettings& audio,
                             std::string* error) {
    auto* show = new CaptureShow;
    show->show.audio.settings = audio;
    // The sound first: without our library there is no mix to record.
    if (!bindAudioApi(show->show.audio)) {
        delete show;
        *error = std::string("cannot record without the audio library ") + audioLibraryName;
        return nullptr;
    }
    auto pull = reinterpret_cast<BassMixPullFn>(audioLibrarySymbol(show->show.audio, "BASS_MixPull"));
    if (!pull) {
        delete show;
        *error = std::string(audioLibraryName) + " has no BASS_MixPull; it is older than this program";
        return nullptr;
    }
    std::string why;
    if (!offscreenGlCreate(width, height, &why)) {
        delete show;
        *error = "no offscreen OpenGL at this size: " + why;
        return nullptr;
    }
    show->width = width;
    show->height = height;
    show->fps = fps;
    show->pull = pull;
    GlWindow& window = show->show.glWindow;
    window.displayMode = {width, height, 24, fps};
    window.generateMipmap = reinterpret_cast<GenerateMipmapProc>(offscreenGlProc("glGenerateMipmap"));
    window.setDefaultGlState();
    // No output device: the mix advances only as the capture pulls it, from
    // row 0, and the capture's own clock steps the frames.
    show->show.production.audioDevice = BASS_DEVICE_PULL;
    show->show.production.startRow = 0.0;
    show->show.production.startPaused = false;
    show->show.production.fillSavings = fillSavings;
    startUp(show->show);
    int16_t nothing[2];
    if (pull(nothing, 0) != 0) {
        *error = "the audio library cannot be opened for offline mixing";
        closeCaptureShow(show);
        return nullptr;
    }

    show->genBuffers = reinterpret_cast<GenBuffersFn>(offscreenGlProc("glGenBuffers"));
    show->deleteBuffers = reinterpret_cast<DeleteBuffersFn>(offscreenGlProc("glDeleteBuffers"));
    show->bindBuffer = reinterpret_cast<BindBufferFn>(offscreenGlProc("glBindBuffer"));
    show->bufferData = reinterpret_cast<BufferDataFn>(offscreenGlProc("glBufferData"));
    show->mapBuffer = reinterpret_cast<MapBufferFn>(offscreenGlProc("glMapBuffer"));
    show->unmapBuffer = reinterpret_cast<UnmapBufferFn>(offscreenGlProc("glUnmapBuffer"));
    if (!show->genBuffers || !show->bindBuffer || !show->bufferData || !show->mapBuffer || !show->unmapBuffer ||
        !show->deleteBuffers) {
        *error = "the OpenGL driver has no pixel buffers";
        closeCaptureShow(show);
        return nullptr;
    }
    show->genBuffers(captureReadbackSlots, show->packBuffers);
    const GLsizeiptr bytes = GLsizeiptr(width) * height * 4;
    for (GLuint buffer : show->packBuffers) {
        show->bindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        show->bufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    show->bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // The show's length is the timeline's: the first frame whose scene ends
    // it, found the way the frame routine reads it.
    const int64_t limit = int64_t(longestShowSeconds * fps);
    for (int64_t i = 0; i < limit; ++i) {
        if (showOverAt(trackValue(show->show.production, Scene, captureRow(i, fps)))) {
            show->frames = i + 1;
            break;
        }
    }
    return show;
}

void closeCaptureShow(CaptureShow* show) {
    if (!show) return;
    if (show->deleteBuffers && show->packBuffers[0]) show->deleteBuffers(captureReadbackSlots, show->packBuffers);
    offscreenGlDestroy();
    releaseTrackSet(show->show.production.trackSet);
    delete show;
}

int64_t captureFrameCount(const CaptureShow* show) { return show->frames; }

float drawCaptureFrame(CaptureShow* show, int64_t frame, std::vector<int16_t>* audio) {
    // The frame's audio actions happen while it is composed, so they take
    // effect from the first sample of its span.
    const float scene = composeFrame(show->show.production, show->show.audio, captureRow(frame, show->fps));
    const int64_t span = captureSample(frame + 1, show->fps) - captureSample(frame, show->fps);
    audio->resize(size_t(span) * 2);
    show->pull(audio->data(), uint32_t(span));
    show->bindBuffer(GL_PIXEL_PACK_BUFFER, show->packBuffers[frame % captureReadbackSlots]);
    glReadPixels(0, 0, show->width, show->height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    show->bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return scene;
}

const uint8_t* captureFramePixels(CaptureShow* show, int64_t frame) {
    show->bindBuffer(GL_PIXEL_PACK_BUFFER, show->packBuffers[frame % captureReadbackSlots]);
    return static_cast<const uint8_t*>(show->mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
}

void releaseCapturePixels(CaptureShow* show) {
    show->unmapBuffer(GL_PIXEL_PACK_BUFFER);
    show->bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

namespace {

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
        if (!last && now - lastShown < 0.25) return;
        lastShown = now;
        const double elapsed = now - start;
        const double speed = elapsed > 0 ? double(done) / fps / elapsed : 0;
        const double left = speed > 0 ? double(total - done) / fps / speed : 0;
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
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
        // A file system without the no-replace rename: a hard link fails the
        // same way when the name is taken.
        if (errno == EINVAL && link(temporary.c_str(), path.c_str()) == 0) {
            unlink(temporary.c_str());
            return true;
        }
    }
    *error = "cannot move the video to " + path + ": " + std::strerror(errno);
    return false;
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "demo: %s\n", why.c_str());
    return captureRefused;
}

}  // namespace

int runCapture(const CaptureSettings& settings) { return runCapture(settings, CaptureLimits{}); }

int runCapture(const CaptureSettings& settings, const CaptureLimits& limits) {
    VideoKind kind{};
    const std::string bad = checkCaptureSettings(settings, &kind);
    if (!bad.empty()) return refuse(bad);
    const std::string& path = settings.path;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return refuse(path + " is a folder");
        if (!settings.force) return refuse(path + " exists; add --force to replace it");
    }
    const std::string folder = folderOf(path);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return refuse("no folder " + folder + " for " + path);
    if (access(folder.c_str(), W_OK) != 0) return refuse("cannot write into " + folder);

    const int width = settings.width;
    const int height = settings.height;
    const int fps = settings.fps;
    SignalGuard signals;
    const double started = monotonicSeconds();

    std::string error;
    CaptureShow* show = openCaptureShow(width, height, fps, limits.fillSavings, limits.audio, &error);
    if (!show) return refuse(error);
    int64_t total = captureFrameCount(show);
    if (total == 0) {
        closeCaptureShow(show);
        return refuse("the show's timeline never reaches its end");
    }
    if (limits.maxFrames > 0) total = std::min(total, limits.maxFrames);

    // The temporary file sits beside FILE, so that the rename cannot cross
    // file systems.
    std::string temporary = path + ".part-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        closeCaptureShow(show);
        std::fprintf(stderr, "demo: cannot create a file in %s: %s\n", folder.c_str(), std::strerror(errno));
        return captureFailed;
    }
    // mkstemp makes it private; the video gets the mode any new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);

    EncoderSettings encoding;
    encoding.path = temporary;
    encoding.kind = kind;
    encoding.width = width;
    encoding.height = height;
    encoding.fps = fps;
    encoding.quality = settings.quality;
    Encoder* encoder = openEncoder(encoding, &error);

    FramePipe pipe;
    std::vector<FrameJob> jobs(captureReadbackSlots + 1);
    for (FrameJob& job : jobs) {
        job.pixels.resize(size_t(width) * height * 4);
        pipe.free.push_back(&job);
    }
    std::vector<int16_t> slotAudio[captureReadbackSlots];
    Progress progress;
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.quiet = limits.quiet;
    progress.start = monotonicSeconds();
    progress.total = total;
    progress.fps = fps;

    bool ok = encoder != nullptr;
    std::thread worker;
    if (ok) worker = std::thread(runEncoderThread, &pipe, encoder);

    // Hands a read-back frame over to the encoder thread; false when the
    // encoder has failed.
    auto handOver = [&](int64_t frame) {
        FrameJob* job;
        {
            std::unique_lock<std::mutex> guard(pipe.lock);
            pipe.changed.wait(guard, [&] { return !pipe.free.empty() || pipe.failed; });
            if (pipe.failed) return false;
            job = pipe.free.back();
            pipe.free.pop_back();
        }
        const uint8_t* pixels = captureFramePixels(show, frame);
        if (pixels) std::memcpy(job->pixels.data(), pixels, job->pixels.size());
        releaseCapturePixels(show);
        job->audio.swap(slotAudio[frame % captureReadbackSlots]);
        std::lock_guard<std::mutex> guard(pipe.lock);
        if (!pixels) {
            pipe.failed = true;
            pipe.failure = "cannot read back a frame from OpenGL";
            pipe.free.push_back(job);
            return false;
        }
        pipe.full.push_back(job);
        pipe.changed.notify_all();
        return true;
    };

    int64_t handed = 0;
    for (int64_t i = 0; ok && i < total; ++i) {
        if (interruptSignal) break;
        drawCaptureFrame(show, i, &slotAudio[i % captureReadbackSlots]);
        if (i >= captureReadbackSlots - 1) {
            ok = handOver(i - (captureReadbackSlots - 1));
            if (ok) progress.show(++handed, false);
        }
    }
    while (ok && !interruptSignal && handed < total) {
        ok = handOver(handed);
        if (ok) progress.show(++handed, false);
    }
    if (worker.joinable()) {
        {
            std::lock_guard<std::mutex> guard(pipe.lock);
            pipe.closed = true;
            pipe.changed.notify_all();
        }
        worker.join();
    }
    if (pipe.failed) {
        ok = false;
        error = pipe.failure;
    }
    const bool interrupted = interruptSignal != 0;
    if (ok && !interrupted) {
        ok = finishEncoder(encoder, &error);
        if (!ok && error.empty()) error = "cannot finish the video";
    }
    closeEncoder(encoder);
    closeCaptureShow(show);

    if (interrupted || !ok) {
        if (progress.terminal && !progress.quiet && handed > 0) std::fputc('\n', stderr);
        unlink(temporary.c_str());
        if (interrupted) {
            std::fprintf(stderr, "demo: recording interrupted at frame %lld of %lld; %s was not written\n",
                         static_cast<long long>(handed), static_cast<long long>(total), path.c_str());
            return captureInterrupted;
        }
        // The user knows the file by its own name, not the temporary one.
        for (size_t at = error.find(temporary); at != std::string::npos; at = error.find(temporary))
            error.replace(at, temporary.size(), path);
        std::fprintf(stderr, "demo: %s; the unfinished video was removed\n", error.c_str());
        return captureFailed;
    }
    if (!placeFile(temporary, path, settings.force, &error)) {
        std::fprintf(stderr, "demo: %s; the video stays in %s\n", error.c_str(), temporary.c_str());
        return captureFailed;
    }
    progress.show(handed, true);
    if (!limits.quiet) {
        struct stat written {};
        stat(path.c_str(), &written);
        const double took = monotonicSeconds() - started;
        const double length = double(total) / fps;
        std::fprintf(stderr, "demo: wrote %s: %dx%d at %d fps, %lld frames, %s, %.1f MiB in %s (%.2fx real time)\n",
                     path.c_str(), width, height, fps, static_cast<long long>(total), clockText(length, true).c_str(),
                     double(written.st_size) / (1024.0 * 1024.0), clockText(took, false).c_str(), length / took);
    }
    return 0;
}
