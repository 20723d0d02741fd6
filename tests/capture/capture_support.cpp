/*
 * Runs the capture program in a process of its own and decodes the file it made into plain memory,
 * so tests can compare pixels and samples directly. runCapture forks, sends the child's stderr to
 * a log in a private Folder, lets the caller's hook act on the live pid, then waits and turns
 * status and log into a ChildRun. readBack opens one decoder per stream and passes the packets
 * through conversion into RGB frames and stereo samples. A Folder owns its directory, so paths
 * built from it hold only while it lives.
 */
#include "tests/capture/capture_support.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

Folder::Folder() {
    char name[] = "/tmp/capture_test_XXXXXX";
    // mkdtemp writes the final name over the X's, so the template must be a writable array.
    path = mkdtemp(name);
}

Folder::~Folder() {
    // rmdir removes only an empty directory, so the files go first.
    for (const std::string& f : files()) unlink((path + "/" + f).c_str());
    rmdir(path.c_str());
}

std::vector<std::string> Folder::files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        // Hidden names are listed too, so a leftover temporary file shows up; the order is the
        // directory's own, unsorted.
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ChildRun runCapture(const std::string& file, const std::string& size, int fps, int frames,
                    const std::vector<std::string>& extra, const ChildOptions& options) {
    // A folder apart from the capture's, so the log never appears in the listing a test checks.
    Folder logs;
    const std::string log = logs / "stderr";
    std::vector<std::string> args = {CAPTURE_CHILD, BASS_LIBRARY,        file,
                                     size,          std::to_string(fps), std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // Set after the fork, so the test process keeps its own limit; the limit and the
            // ignored signal both survive execv.
            rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            // A write past the limit then fails with EFBIG, as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // The child is not yet waited for, so its pid cannot have been reused when the hook signals
    // it.
    if (options.whileRunning) options.whileRunning(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildRun run;
    // A child killed by a signal reads as in a shell: SIGKILL (9) gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.stderrText = readText(log);
    return run;
}

ReadBack readBack(const std::string& path) {
    ReadBack r;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        r.error = "cannot open " + path;
        return r;
    }
    avformat_find_stream_info(format, nullptr);
    r.duration = double(format->duration) / AV_TIME_BASE;
    AVCodecContext* decoders[2] = {};
    int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A still (.png, .jpg) is one picture and no sound.
    const int streams = audioIndex < 0 ? 1 : 2;
    if (videoIndex < 0 || int(format->nb_streams) != streams) {
        r.error = "not one video and one audio stream, nor a still";
        avformat_close_input(&format);
        return r;
    }
    // Slot 0 is video and slot 1 audio, in decoders and in take alike.
    const int indices[2] = {videoIndex, audioIndex};
    for (int k = 0; k < streams; ++k) {
        AVCodecParameters* p = format->streams[indices[k]]->codecpar;
        decoders[k] = avcodec_alloc_context3(avcodec_find_decoder(p->codec_id));
        avcodec_parameters_to_context(decoders[k], p);
        avcodec_open2(decoders[k], avcodec_find_decoder(p->codec_id), nullptr);
    }
    AVCodecParameters* vp = format->streams[videoIndex]->codecpar;
    r.video = vp->codec_id;
    r.pixelFormat = AVPixelFormat(vp->format);
    r.width = vp->width;
    r.height = vp->height;
    r.rate = format->streams[videoIndex]->avg_frame_rate;
    r.level = vp->level;
    if (streams == 2) {
        r.audio = format->streams[audioIndex]->codecpar->codec_id;
        r.sampleRate = format->streams[audioIndex]->codecpar->sample_rate;
    }

    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (streams == 2) {
        // The rate is the same on both sides, so only layout and sample format change and lossless
        // sound stays comparable sample by sample.
        swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_S16, r.sampleRate, &decoders[1]->ch_layout,
                            decoders[1]->sample_fmt, r.sampleRate, 0, nullptr);
        swr_init(resample);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no frame or several, so the decoder is emptied after each.
    auto take = [&](int k) {
        while (avcodec_receive_frame(decoders[k], frame) == 0) {
            if (k == 0) {
                scale =
                    sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
                std::vector<uint8_t> rgb(size_t(frame->width) * frame->height * 3);
                uint8_t* planes[1] = {rgb.data()};
                // Rows are packed without padding: 97 pixels take 291 bytes.
                int strides[1] = {frame->width * 3};
                sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
                r.frames.push_back(std::move(rgb));
            } else {
                std::vector<int16_t> out(size_t(frame->nb_samples) * 2);
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
                int got = swr_convert(resample, planes, frame->nb_samples, const_cast<const uint8_t**>(frame->data),
                                      frame->nb_samples);
                // got counts samples per channel, so 1024 add 2048 values; a negative error code
                // adds none.
                r.sound.insert(r.sound.end(), out.begin(), out.begin() + 2 * std::max(got, 0));
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const int k = packet->stream_index == videoIndex ? 0 : packet->stream_index == audioIndex ? 1 : -1;
        if (k >= 0 && avcodec_send_packet(decoders[k], packet) >= 0) take(k);
        av_packet_unref(packet);
    }
    for (int k = 0; k < streams; ++k) {
        // A null packet makes the decoder give up the frames it still holds back; without it the
        // last ones would be missing.
        avcodec_send_packet(decoders[k], nullptr);
        take(k);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scale);
    swr_free(&resample);
    for (AVCodecContext*& d : decoders) avcodec_free_context(&d);
    avformat_close_input(&format);
    return r;
}
