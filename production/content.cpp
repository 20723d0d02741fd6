// Content from a folder, at start-up and while the show runs.
#include "production/content.h"

#include <GL/gl.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "assets/embedded.h"
#include "assets/textures.h"
#include "audio/audio.h"
#include "platform/files.h"
#include "platform/timing.h"
#include "platform/watch.h"
#include "production/fonts.h"
#include "production/production.h"

namespace {

// The folder's files: the pictures by texture id - 1, then these.
constexpr int fontFile = embeddedImageCount;
constexpr int musicFile = embeddedImageCount + 1;
constexpr int streamFile = embeddedImageCount + 2;
constexpr int contentFileCount = embeddedImageCount + 3;

const char* contentFileName(int file) {
    if (file < embeddedImageCount) return embeddedImageFiles[file];
    if (file == fontFile) return "font.ttf";
    if (file == musicFile) return "music.xm";
    return "brisel2.ogg";
}

// The files' stamps are looked at this often whatever the watch says.
constexpr double lookInterval = 1.0;

// A saved file to read (and decode, or load into the audio library).
struct ContentJob {
    int file = 0;
};

// What the reload thread made of a file.
struct ContentResult {
    int file = 0;
    bool ok = false;
    std::string why;  // when not ok: for the one line
    DecodedPicture picture;
    std::vector<unsigned char> fontBytes;
    std::string fontFamily;
    uint32_t handle = 0;  // a module's or stream's channel, made but not playing
};

std::string joinPath(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
    // A folder named the Windows way gets its separator.
    const bool backslashes = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (backslashes ? "\\" : "/") + name;
}

// Files from a maker's folder are read whole, within the audio library's
// limit (also for pictures and the font: nothing of ours is larger).
bool readContentFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
    FileReadLimits limits;
    limits.maxBytes = BASS_MAX_FILE_BYTES;
    if (readRegularFile(path.c_str(), limits, bytes, &why) != FileReadStatus::ok) return false;
    if (bytes.empty()) {
        why = "empty";
        return false;
    }
    return true;
}

}  // namespace

struct ContentState {
    std::string folder;
    bool folderMissing = false;  // said once for all its files
    std::string paths[contentFileCount];
    FileStamp stamps[contentFileCount];  // what was last taken or tried, per file

    // Start-up: the folder's pictures (empty: the built-in one), the set as
    // the loader takes it, which must stay in place until it is uploaded.
    std::vector<unsigned char> pictureBytes[embeddedImageCount];
    TextureSource sources[embeddedImageCount];
    int fontPixelHeight = 0;

    // While the show runs.
    bool live = false;
    FolderWatch* watch = nullptr;
    double lastLook = 0;
    bool levels = false;
    AudioApi api;  // bound once start-up is done; the thread makes channels with it
    bool audioBound = false;
    using FreeChannel = int (*)(uint32_t);
    FreeChannel freeChannel = nullptr;

    std::thread worker;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<ContentJob> jobs;
    std::vector<ContentResult> done;
    bool stopping = false;

    ContentTiming timing;
    double noticedAt[contentFileCount] = {};
    // Pictures going up a few rows a frame, by texture id - 1 (id 0: none).
    PictureUpload uploads[embeddedImageCount];
};

namespace {

void reportBuiltIn(const ContentState& content, const std::string& path, const std::string& why, const char* what) {
    if (content.folderMissing) return;
    std::fprintf(stderr, "demo: cannot take %s (%s); the built-in %s plays\n", path.c_str(), why.c_str(), what);
}

// Reads one file and makes what the GL thread puts in. Runs on the reload
// thread; nothing here touches GL or the show.
ContentResult makeContent(ContentState& content, int file) {
    ContentResult result;
    result.file = file;
    const std::string& path = content.paths[file];
    std::vector<unsigned char> bytes;
    if (file == streamFile) {
        // The library reads the stream itself, with the same checks.
        if (!isReadableRegularFile(path.c_str())) {
            result.why = "missing or not a readable file";
            return result;
        }
        result.handle = content.api.BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        result.ok = result.handle != 0;
        if (!result.ok) result.why = "not a whole Ogg Vorbis file";
        return result;
    }
    if (!readContentFile(path, bytes, result.why)) return result;
    if (file < embeddedImageCount) {
        result.ok =
            decodePicture(uint32_t(file + 1), bytes.data(), uint32_t(bytes.size()), content.levels, &result.picture);
        if (!result.ok) result.why = "not a whole PNG or GIF picture";
    } else if (file == fontFile) {
        result.fontFamily = fontFamilyName(bytes.data(), uint32_t(bytes.size()));
        result.ok = !result.fontFamily.empty();
        if (result.ok) result.fontBytes = std::move(bytes);
        else result.why = "not a whole font";
    } else {
        result.handle = content.api.BASS_MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), BASS_MUSIC_PRESCAN, 0);
        result.ok = result.handle != 0;
        if (!result.ok) result.why = "not a whole module";
    }
    return result;
}

void reloadThread(ContentState* content) {
    std::unique_lock<std::mutex> held(content->lock);
    for (;;) {
        content->wake.wait(held, [content] { return content->stopping || !content->jobs.empty(); });
        if (content->stopping) return;
        const ContentJob job = content->jobs.front();
        content->jobs.pop_front();
        held.unlock();
        ContentResult result = makeContent(*content, job.file);
        held.lock();
        content->done.push_back(std::move(result));
    }
}

void startLive(Show& show, ContentState& content) {
    content.live = true;
    content.lastLook = monotonicSeconds();
    content.levels = textureLevelsKept(show.production.textures);
    content.audioBound = show.audio.state.bound;
    content.api = show.audio.api;
    content.freeChannel =
        reinterpret_cast<ContentState::FreeChannel>(audioLibrarySymbol(show.audio, "BASS_ChannelFree"));
    try {
        content.worker = std::thread(reloadThread, &content);
    } catch (const std::system_error&) {
        // No thread: saves are still noticed, and read on the GL thread.
    }
}

// Queues the files whose stamps changed since they were last taken.
void lookAtFiles(ContentState& content) {
    const double now = monotonicSeconds();
    std::vector<int> changed;
    for (int file = 0; file < contentFileCount; ++file) {
        const FileStamp stamp = fileStamp(content.paths[file].c_str());
        // A file deleted (or not yet renamed into place) leaves what is
        // shown; so does one just emptied to be written again, until its
        // writer has written it.
        if (!stamp.present || stamp.size == 0 || stamp == content.stamps[file]) continue;
        content.stamps[file] = stamp;
        // Music and stream need the library; without it the show is silent.
        if ((file == musicFile || file == streamFile) && !content.audioBound) continue;
        content.noticedAt[file] = now;
        changed.push_back(file);
    }
    if (changed.empty()) return;
    if (!content.worker.joinable()) {
        for (int file : changed) content.done.push_back(makeContent(content, file));
        return;
    }
    std::lock_guard<std::mutex> held(content.lock);
    for (int file : changed) {
        bool queued = false;
        for (const ContentJob& job : content.jobs) queued = queued || job.file == file;
        if (!queued) content.jobs.push_back(ContentJob{file});
    }
    content.wake.notify_one();
}

// A channel replaced: the new one put where the old one was heard, as a seek
// to that row puts it (the music's volume, the stream silent before its
// start or at the matching offset), and the old one freed.
void replaceChannel(Show& show, ContentState& content, uint32_t* handle, uint32_t replacement) {
    ShowClock& clock = show.production.clock;
    const double row = clock.row(clock.user);
    const uint32_t old = *handle;
    *handle = replacement;
    clock.seek(clock.user, row);
    if (old != 0) {
        if (content.freeChannel != nullptr) content.freeChannel(old);
        else show.audio.api.BASS_ChannelPause(old);
    }
}

void noteTaken(ContentState& content, int file) {
    content.timing.noticed = content.noticedAt[file];
    content.timing.applied = monotonicSeconds();
    ++content.timing.taken;
    std::printf("demo: took %s\n", content.paths[file].c_str());
    std::fflush(stdout);
}

void applyResult(Show& show, ContentState& content, ContentResult& result) {
    const std::string& path = content.paths[result.file];
    if (!result.ok) {
        freeDecodedPicture(result.picture);
        std::fprintf(stderr, "demo: cannot take %s (%s); the show keeps what it had\n", path.c_str(),
                     result.why.c_str());
        ++content.timing.refused;
        return;
    }
    Production& production = show.production;
    if (result.file < embeddedImageCount) {
        // A newer save of a picture still going up takes its place.
        PictureUpload& upload = content.uploads[result.file];
        if (upload.id != 0) abandonPictureUpload(upload);
        upload = beginPictureUpload(uint32_t(result.file + 1), result.picture, content.levels);
        return;
    } else if (result.file == fontFile) {
        const uint32_t base = buildFontLists(result.fontBytes.data(), uint32_t(result.fontBytes.size()),
                                             result.fontFamily.c_str(), content.fontPixelHeight);
        if (base == 0) {
            std::fprintf(stderr, "demo: cannot take %s (no room for its glyphs); the show keeps what it had\n",
                         path.c_str());
            ++content.timing.refused;
            return;
        }
        if (production.fontListBase != 0) glDeleteLists(production.fontListBase, 256);
        production.fontListBase = base;
    } else if (result.file == musicFile) {
        replaceChannel(show, content, &show.audio.musicHandle, result.handle);
    } else {
        replaceChannel(show, content, &show.audio.streamHandle, result.handle);
    }
    noteTaken(content, result.file);
}

// The pictures going up take this much of each frame, together: a large
// picture with its levels (5.3 MiB) goes up over a few frames.
constexpr size_t uploadBytesPerFrame = size_t{2} << 20;

void continueUploads(Show& show, ContentState& content) {
    size_t budget = uploadBytesPerFrame;
    for (int file = 0; file < embeddedImageCount && budget > 0; ++file) {
        PictureUpload& upload = content.uploads[file];
        if (upload.id == 0) continue;
        const size_t before = upload.offset + size_t{upload.row} * upload.picture.width * 4;
        const bool finished = continuePictureUpload(show.production.textures, upload, budget);
        const size_t spent = upload.offset + size_t{upload.row} * upload.picture.width * 4 - before;
        budget = finished || spent >= budget ? 0 : budget - spent;
        if (!finished) continue;
        upload = PictureUpload{};
        noteTaken(content, file);
    }
}

}  // namespace

void beginContent(Production& production) {
    if (production.content != nullptr || production.setup.contentFolder == nullptr) return;
    auto* content = new ContentState;
    production.content = content;
    content->folder = production.setup.contentFolder;
    // A folder that is not there is named once, not each of its files; its
    // files are taken once they are saved there.
    if (!isFolder(content->folder.c_str())) {
        content->folderMissing = true;
        std::fprintf(stderr,
                     "demo: cannot read the content folder %s (missing or not a folder); the built-in content plays\n",
                     content->folder.c_str());
    }
    // Watched from before the files are first read: a save during start-up
    // is taken on the first frame.
    content->watch = openFolderWatch(content->folder.c_str());
    for (int file = 0; file < contentFileCount; ++file) {
        content->paths[file] = joinPath(content->folder, contentFileName(file));
        content->stamps[file] = fileStamp(content->paths[file].c_str());
    }
    for (int i = 0; i < embeddedImageCount; ++i) {
        const EmbeddedImage& image = embeddedImages[i];
        std::string why;
        if (readContentFile(content->paths[i], content->pictureBytes[i], why)) {
            content->sources[i] =
                TextureSource{image.id, content->pictureBytes[i].data(), uint32_t(content->pictureBytes[i].size())};
        } else {
            reportBuiltIn(*content, content->paths[i], why, "picture");
            content->sources[i] = TextureSource{image.id, image.blob.data, embeddedLength(image.blob)};
        }
    }
    TextureLoader& loader = production.textures;
    // A folder's picture that fails goes without a texture until
    // finishContentPictures puts the built-in one there.
    loader.noFileRoute = true;
    // As the built-in set: one worker, every picture ahead, with levels.
    loader.embeddedDecoding =
        beginTextureSet(loader, content->sources, embeddedImageCount, 1, embeddedImageCount, true);
}

void finishContentPictures(Production& production) {
    ContentState* content = production.content;
    if (content == nullptr) return;
    for (int i = 0; i < embeddedImageCount; ++i) {
        if (content->pictureBytes[i].empty()) continue;
        const EmbeddedImage& image = embeddedImages[i];
        if (textureCoverage(production.textures, image.id) == nullptr) {
            reportBuiltIn(*content, content->paths[i], "not a whole PNG or GIF picture", "picture");
            loadTextureFromMemory(production.textures, image.id, image.blob.data, embeddedLength(image.blob), 0);
        }
        content->pictureBytes[i] = {};
    }
}

bool contentFont(Production& production, std::vector<unsigned char>* bytes, std::string* family) {
    ContentState* content = production.content;
    if (content == nullptr) return false;
    const std::string& path = content->paths[fontFile];
    std::string why;
    if (!readContentFile(path, *bytes, why)) {
        reportBuiltIn(*content, path, why, "font");
        return false;
    }
    *family = fontFamilyName(bytes->data(), uint32_t(bytes->size()));
    if (family->empty()) {
        reportBuiltIn(*content, path, "not a whole font", "font");
        return false;
    }
    return true;
}

bool contentModule(Production& production, std::vector<unsigned char>* bytes, std::string* path) {
    ContentState* content = production.content;
    if (content == nullptr) return false;
    *path = content->paths[musicFile];
    std::string why;
    if (readContentFile(content->paths[musicFile], *bytes, why)) return true;
    reportBuiltIn(*content, content->paths[musicFile], why, "music");
    return false;
}

std::string contentStreamPath(Production& production) {
    ContentState* content = production.content;
    if (content == nullptr) return {};
    const std::string& path = content->paths[streamFile];
    if (isReadableRegularFile(path.c_str())) return path;
    reportBuiltIn(*content, path, "missing or not a readable file", "stream");
    return {};
}

void noteContentFont(Production& production, int pixelHeight) {
    if (production.content != nullptr) production.content->fontPixelHeight = pixelHeight;
}

void updateContent(Show& show) {
    ContentState* content = show.production.content;
    if (content == nullptr) return;
    if (!content->live) startLive(show, *content);
    // The watch sees a save at once; the files' stamps are also looked at
    // once a second, for folders whose changes are not reported (some
    // network and emulated file systems) or where no watch could be had.
    bool look = folderWatchFired(content->watch);
    const double now = monotonicSeconds();
    if (now - content->lastLook >= lookInterval) look = true;
    if (look) content->lastLook = now;
    if (look) lookAtFiles(*content);
    std::vector<ContentResult> done;
    if (content->worker.joinable()) {
        std::lock_guard<std::mutex> held(content->lock);
        done.swap(content->done);
    } else {
        done.swap(content->done);
    }
    for (ContentResult& result : done) applyResult(show, *content, result);
    continueUploads(show, *content);
}

void endContent(Production& production) {
    ContentState* content = production.content;
    if (content == nullptr) return;
    if (content->worker.joinable()) {
        {
            std::lock_guard<std::mutex> held(content->lock);
            content->stopping = true;
        }
        content->wake.notify_all();
        content->worker.join();
    }
    for (ContentResult& result : content->done) freeDecodedPicture(result.picture);
    for (PictureUpload& upload : content->uploads)
        if (upload.id != 0) abandonPictureUpload(upload);
    closeFolderWatch(content->watch);
    delete content;
    production.content = nullptr;
}

ContentTiming contentTiming(const Production& production) {
    return production.content != nullptr ? production.content->timing : ContentTiming{};
}
