// The encoder over FFmpeg's libraries: libx264 or FFV1 for the picture, AAC
// or FLAC for the sound, MP4 or Matroska around them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/encoder.h"

// Encodes raw BGRA pictures and interleaved 16-bit stereo into one file; writeStill is a separate
// path that uses no Encoder. openEncoder builds codecs, streams and converters and writes the
// header; then each encodeVideo or encodeAudio call feeds a codec and drains its finished packets
// into the muxer. Running counts of pictures and samples give the timestamps. The first failure is
// kept and makes later encode and finish calls fail with the same text. finishEncoder flushes the
// codecs and completes the file, and closeEncoder must follow whether or not that succeeded.
struct Encoder {
    EncoderSettings settings;
    int sourceWidth = 0;  // of the frames handed in
    int sourceHeight = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    // Stays null for lossless video at the drawing's own size, where rows are copied as they are.
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    // Pictures handed in so far, which is also the next picture's timestamp in units of 1/fps.
    int64_t videoFrames = 0;
    // Counts what went to the codec, not what still waits in `pending`; it is the next sound
    // frame's timestamp.
    int64_t audioSamples = 0;
    std::vector<int16_t> pending;  // sound waiting for a whole codec frame
    bool headerWritten = false;
    // True from avio_open until finishEncoder closes the file, so that closeEncoder knows whether
    // closing is left to it.
    bool fileOpen = false;
    bool failed = false;
    std::string failure;
};

namespace {

// The first failure wins: later calls only copy out the kept text, so an error's consequences
// cannot hide its cause. A negative `code` appends FFmpeg's own wording, 0 appends nothing. The
// result is false in every case, so callers can return it directly.
bool fail(Encoder* e, std::string* error, const std::string& what, int code = 0) {
    if (!e->failed) {
        e->failed = true;
        e->failure = what;
        if (code < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(code, text, sizeof text);
            e->failure += ": ";
            e->failure += text;
        }
    }
    if (error) *error = e->failure;
    return false;
}

const char* muxerName(VideoKind kind) { return kind == VideoKind::H264Aac ? "mp4" : "matroska"; }

// The levels' limits (ITU-T H.264 table A-1): macroblocks a second and a
// frame, and the peak rate and picture buffer in kbit(/s) for the Main
// profile; High takes 1.25 times those.
struct LevelLimits {
    // Ten times the level's number: 41 is level 4.1.
    int idc;
    int64_t macroblockRate;
    int frameMacroblocks;
    int maxRate;
    int buffer;
};
// Kept in rising order, because h264LevelFor takes the first entry that fits as the lowest level.
constexpr LevelLimits levels[] = {
    {10, 1485, 99, 64, 175},
    {11, 3000, 396, 192, 500},
    {12, 6000, 396, 384, 1000},
    {13, 11880, 396, 768, 2000},
    {20, 11880, 396, 2000, 2000},
    {21, 19800, 792, 4000, 4000},
    {22, 20250, 1620, 4000, 4000},
    {30, 40500, 1620, 10000, 10000},
    {31, 108000, 3600, 14000, 14000},
    {32, 216000, 5120, 20000, 20000},
    {40, 245760, 8192, 20000, 25000},
    {41, 245760, 8192, 50000, 62500},
    {42, 522240, 8704, 50000, 62500},
    {50, 589824, 22080, 135000, 135000},
    {51, 983040, 36864, 240000, 240000},
    {52, 2073600, 36864, 240000, 240000},
    {60, 4177920, 139264, 240000, 240000},
    {61, 8355840, 139264, 480000, 480000},
    {62, 16711680, 139264, 800000, 800000},
};
// Small pictures get no level below this one, so that its buffer leaves the
// constant rate factor room.
constexpr int lowestLevel = 30;

// The container must exist before this runs, since its flags are read below. Returns null once the
// reason is kept in the Encoder; otherwise the caller stores the context, which closeEncoder
// frees.
AVCodecContext* openVideoCodec(Encoder* e, std::string* error) {
    const EncoderSettings& s = e->settings;
    const bool lossless = s.kind == VideoKind::Ffv1Flac;
    const AVCodec* codec = lossless ? avcodec_find_encoder(AV_CODEC_ID_FFV1) : avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        fail(e, error, lossless ? "this FFmpeg has no FFV1 encoder" : "this FFmpeg has no libx264 encoder");
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = s.width;
    c->height = s.height;
    // One tick is one frame: at 60 fps, timestamp 90 is 1.5 seconds.
    c->time_base = {1, s.fps};
    c->framerate = {s.fps, 1};
    c->sample_aspect_ratio = {1, 1};
    AVDictionary* options = nullptr;
    if (lossless) {
        // RGB kept as drawn: the frames read back equal the rendered ones.
        c->pix_fmt = AV_PIX_FMT_0RGB32;
        // Every frame is a key frame, so each decodes without its neighbours.
        c->gop_size = 1;
        c->thread_count = 2;
        // Version 3 of FFV1 is the one that brings slices with checksums, which the next two
        // options use.
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "4", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame every two seconds, so players and sites can seek.
        c->gop_size = 2 * s.fps;
        // These tags only describe the colours; the conversion set up in openAll has to match
        // them, or players show wrong colours.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set_int(&options, "crf", s.quality, 0);
        // The level players check, and the buffer that keeps the stream
        // within it.
        const H264Level level = h264LevelFor(s.width, s.height, s.fps);
        if (level.idc > 0) {
            c->level = level.idc;
            // The table is in kbit and the codec wants bits: 1920x1080 at 60 fps gets level 4.2
            // and 62,500,000 bits a second. This only caps peaks, while the constant rate factor
            // still steers quality.
            c->rc_max_rate = int64_t(level.maxRate) * 1000;
            // Multiplied in 64 bits because the field is an int; the largest table entry gives
            // 1,000,000,000, which fits.
            c->rc_buffer_size = int(std::min<int64_t>(int64_t(level.bufferSize) * 1000, INT32_MAX));
        }
    }
    // Such containers keep the codec's headers once, in the stream's description. The flag must be
    // set before the codec opens, which is when those headers are made.
    if (e->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, &options);
    // Opening leaves options it did not recognise in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (r < 0) {
        avcodec_free_context(&c);
        fail(e, error, "cannot open the video encoder", r);
        return nullptr;
    }
    return c;
}

AVCodecContext* openAudioCodec(Encoder* e, std::string* error) {
    const bool aac = e->settings.kind == VideoKind::H264Aac;
    const AVCodec* codec = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    if (!codec) {
        fail(e, error, aac ? "this FFmpeg has no AAC encoder" : "this FFmpeg has no FLAC encoder");
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = captureSampleRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    // FFmpeg's AAC encoder takes planar floats. FLAC takes 16-bit samples, so the mix reaches it
    // without loss.
    c->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    c->time_base = {1, captureSampleRate};
    if (aac) c->bit_rate = 256000;
    if (e->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        avcodec_free_context(&c);
        fail(e, error, "cannot open the audio encoder", r);
        return nullptr;
    }
    return c;
}

// Writes every packet the codec has ready.
bool drain(Encoder* e, AVCodecContext* c, AVStream* stream, std::string* error) {
    // One frame in may give no packet or several, as x264 holds pictures back to look ahead.
    // EAGAIN means the codec wants more input and EOF that a flush is complete; both are normal
    // ends.
    for (;;) {
        int r = avcodec_receive_packet(c, e->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return fail(e, error, "the encoder failed", r);
        // Writing the header may change a stream's time base: Matroska counts milliseconds, so
        // picture 90 at 60 fps becomes 1500.
        av_packet_rescale_ts(e->packet, c->time_base, stream->time_base);
        e->packet->stream_index = stream->index;
        // The muxer holds packets back until it can order picture and sound by time, so the two
        // need not arrive in exact step. It takes over the packet's data, and the unref after it
        // is then harmless.
        r = av_interleaved_write_frame(e->format, e->packet);
        av_packet_unref(e->packet);
        if (r < 0) return fail(e, error, "cannot write " + e->settings.path, r);
    }
}

// A null frame starts the codec's flush, after which it accepts no more input. Draining after each
// send leaves the codec room for the next frame.
bool send(Encoder* e, AVCodecContext* c, AVStream* stream, AVFrame* frame, std::string* error) {
    int r = avcodec_send_frame(c, frame);
    if (r < 0) return fail(e, error, "the encoder failed", r);
    return drain(e, c, stream, error);
}

// Sends `samples` interleaved frames from the front of the pending sound.
bool sendSound(Encoder* e, int samples, std::string* error) {
    AVFrame* f = e->sound;
    // The codec may still hold the previous buffer, so each sound frame gets a new one. The unref
    // also resets the fields, which is why they are all set again.
    av_frame_unref(f);
    f->format = e->audio->sample_fmt;
    f->sample_rate = captureSampleRate;
    av_channel_layout_copy(&f->ch_layout, &e->audio->ch_layout);
    f->nb_samples = samples;
    int r = av_frame_get_buffer(f, 0);
    if (r < 0) return fail(e, error, "out of memory for the sound", r);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(e->pending.data())};
    // Both sides run at the same rate, so exactly as many samples must come out as went in. A
    // short count is an error too, but only a negative result carries an FFmpeg code.
    r = swr_convert(e->resample, f->data, samples, in, samples);
    if (r != samples) return fail(e, error, "cannot convert the sound", r < 0 ? r : 0);
    f->pts = e->audioSamples;
    e->audioSamples += samples;
    // Two values a sample: sending 1024 samples removes 2048 values.
    e->pending.erase(e->pending.begin(), e->pending.begin() + ptrdiff_t(samples) * 2);
    return send(e, e->audio, e->audioStream, f, error);
}

}  // namespace

namespace {

// The order matters: the codecs need the container's flags, the streams copy from opened codecs,
// and the header needs finished streams. On failure everything made so far stays in the Encoder
// for openEncoder to release.
bool openAll(Encoder* e, std::string* error) {
    const EncoderSettings& settings = e->settings;
    int r = avformat_alloc_output_context2(&e->format, nullptr, muxerName(settings.kind), settings.path.c_str());
    if (r < 0 || !e->format) {
        fail(e, error, "cannot make the container", r);
        return false;
    }
    e->packet = av_packet_alloc();
    e->picture = av_frame_alloc();
    e->sound = av_frame_alloc();
    e->video = openVideoCodec(e, error);
    if (!e->video) return false;
    e->audio = openAudioCodec(e, error);
    if (!e->audio) return false;

    e->videoStream = avformat_new_stream(e->format, nullptr);
    e->audioStream = avformat_new_stream(e->format, nullptr);
    if (!e->videoStream || !e->audioStream) {
        fail(e, error, "cannot add the streams");
        return false;
    }
    // Copied only after the codec is open, so that the headers it produced come along.
    avcodec_parameters_from_context(e->videoStream->codecpar, e->video);
    e->videoStream->time_base = e->video->time_base;
    e->videoStream->avg_frame_rate = {settings.fps, 1};
    avcodec_parameters_from_context(e->audioStream->codecpar, e->audio);
    e->audioStream->time_base = e->audio->time_base;

    e->picture->format = e->video->pix_fmt;
    e->picture->width = settings.width;
    e->picture->height = settings.height;
    r = av_frame_get_buffer(e->picture, 0);
    if (r < 0) {
        fail(e, error, "out of memory for a frame", r);
        return false;
    }
    // A larger drawing is filtered down by the area it covers: a box filter.
    const bool larger = e->sourceWidth != settings.width || e->sourceHeight != settings.height;
    // On a little-endian machine BGRA already has the byte order of the lossless format, so only a
    // change of size or of colour format needs a converter.
    if (settings.kind != VideoKind::Ffv1Flac || larger) {
        const bool yuv = settings.kind != VideoKind::Ffv1Flac;
        e->scale = sws_getContext(e->sourceWidth, e->sourceHeight, AV_PIX_FMT_BGRA, settings.width, settings.height,
                                  e->video->pix_fmt, larger ? SWS_AREA : SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!e->scale) {
            fail(e, error, "cannot make the colour converter");
            return false;
        }
        // Full-range RGB to limited-range BT.709, as the stream is tagged.
        if (yuv)
            sws_setColorspaceDetails(e->scale, sws_getCoefficients(SWS_CS_ITU709), 1,
                                     sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Only the sample format changes here; channels and rate are the same on both sides.
    r = swr_alloc_set_opts2(&e->resample, &e->audio->ch_layout, e->audio->sample_fmt, captureSampleRate, &stereo,
                            AV_SAMPLE_FMT_S16, captureSampleRate, 0, nullptr);
    if (r < 0 || swr_init(e->resample) < 0) {
        fail(e, error, "cannot make the sound converter", r);
        return false;
    }

    // Opened after the codecs and converters, so that a failure in those leaves no file behind.
    r = avio_open(&e->format->pb, settings.path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        fail(e, error, "cannot open " + settings.path, r);
        return false;
    }
    e->fileOpen = true;
    AVDictionary* options = nullptr;
    // The index at the front, so that the file plays while it downloads.
    if (settings.kind == VideoKind::H264Aac) av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(e->format, &options);
    av_dict_free(&options);
    if (r < 0) {
        fail(e, error, "cannot write " + settings.path, r);
        return false;
    }
    e->headerWritten = true;
    return true;
}

}  // namespace

Encoder* openEncoder(const EncoderSettings& settings, std::string* error) {
    // The libraries' own chatter (x264's statistics) stays off the user's
    // terminal; what fails is reported by us.
    av_log_set_level(AV_LOG_FATAL);
    auto* e = new Encoder;
    e->settings = settings;
    // Without a source size the frames handed in are taken to be the picture's size.
    e->sourceWidth = settings.sourceWidth > 0 ? settings.sourceWidth : settings.width;
    e->sourceHeight = settings.sourceHeight > 0 ? settings.sourceHeight : settings.height;
    if (openAll(e, error)) return e;
    // Releases whatever part was built; the reason has already been copied to `error`.
    closeEncoder(e);
    return nullptr;
}

// `bgra` must hold the source width times height times 4 bytes. They are converted or copied
// before the return, so the caller may release them right after.
bool encodeVideo(Encoder* e, const uint8_t* bgra, std::string* error) {
    if (e->failed) return fail(e, error, e->failure);
    const int w = e->sourceWidth;
    const int h = e->sourceHeight;
    // The codec may still refer to the last picture's buffer; writing into it would change a frame
    // waiting to be encoded. This call swaps in a new buffer when the old one is shared.
    int r = av_frame_make_writable(e->picture);
    if (r < 0) return fail(e, error, "out of memory for a frame", r);
    // GL's rows run bottom-up: read from the last row with a negative stride.
    const int stride = w * 4;
    // At 1920x1080 the stride is 7680 bytes and the top row starts at byte 1079 * 7680 =
    // 8,286,720.
    const uint8_t* top = bgra + size_t(h - 1) * size_t(stride);
    if (e->scale) {
        const uint8_t* planes[1] = {top};
        const int strides[1] = {-stride};
        sws_scale(e->scale, planes, strides, 0, h, e->picture->data, e->picture->linesize);
    } else {
        // Row by row, because FFmpeg may pad its rows beyond the width.
        for (int y = 0; y < h; ++y)
            std::memcpy(e->picture->data[0] + size_t(y) * size_t(e->picture->linesize[0]), top - ptrdiff_t(y) * stride,
                        size_t(stride));
    }
    e->picture->pts = e->videoFrames++;
    return send(e, e->video, e->videoStream, e->picture, error);
}

// Walks the table upwards to the first level that fits. 1920x1080 at 60 fps is 120 x 68 = 8160
// macroblocks, 489,600 a second: levels 4.0 and 4.1 have the frame size but stop at 245,760 a
// second, so 4.2 is chosen.
H264Level h264LevelFor(int width, int height, int fps) {
    // Rounded up, as a partly covered macroblock is coded whole: 1080 rows take 68.
    const int64_t across = (width + 15) / 16;
    const int64_t down = (height + 15) / 16;
    const int64_t frame = across * down;
    for (const LevelLimits& l : levels) {
        // Neither side may be longer than the square root of 8 frames' worth.
        const int64_t side = int64_t(std::sqrt(8.0 * l.frameMacroblocks));
        if (l.idc < lowestLevel || frame > l.frameMacroblocks || frame * fps > l.macroblockRate || across > side ||
            down > side)
            continue;
        // High profile's factor of 1.25 in whole numbers: level 4.2 gives 62500 and 78125.
        return {l.idc, l.maxRate * 5 / 4, l.buffer * 5 / 4};
    }
    // With no level found, the caller sets neither a level nor a rate cap.
    return {};
}

// `frames` counts stereo pairs. Spans need not match the codec's frame: with a size of 1024 and
// 800 pairs a call, the first call sends nothing and the second sends 1024 and keeps 576.
bool encodeAudio(Encoder* e, const int16_t* stereo, int frames, std::string* error) {
    if (e->failed) return fail(e, error, e->failure);
    e->pending.insert(e->pending.end(), stereo, stereo + size_t(frames) * 2);
    // A frame size of 0 means that the codec takes any count, so a fixed one is used.
    const int size = e->audio->frame_size > 0 ? e->audio->frame_size : 4096;
    while (e->pending.size() >= size_t(size) * 2)
        if (!sendSound(e, size, error)) return false;
    return true;
}

bool finishEncoder(Encoder* e, std::string* error) {
    if (e->failed) return fail(e, error, e->failure);
    // The last, shorter sound frame; both codecs take one.
    if (!e->pending.empty() && !sendSound(e, int(e->pending.size() / 2), error)) return false;
    // Both codecs still hold frames; their last packets must reach the muxer before the trailer.
    if (!send(e, e->video, e->videoStream, nullptr, error)) return false;
    if (!send(e, e->audio, e->audioStream, nullptr, error)) return false;
    int r = av_write_trailer(e->format);
    if (r < 0) return fail(e, error, "cannot write " + e->settings.path, r);
    // Cleared before closing, so that closeEncoder does not try again if the close fails.
    e->fileOpen = false;
    // Buffered bytes are written out here, so a full disk may show only now and the result counts.
    r = avio_closep(&e->format->pb);
    if (r < 0) return fail(e, error, "cannot write " + e->settings.path, r);
    return true;
}

// Takes null or a half-built Encoder, as FFmpeg's free functions accept null members. It writes no
// trailer, so a file closed without finishEncoder is incomplete.
void closeEncoder(Encoder* e) {
    if (!e) return;
    if (e->fileOpen && e->format && e->format->pb) avio_closep(&e->format->pb);
    sws_freeContext(e->scale);
    swr_free(&e->resample);
    av_frame_free(&e->picture);
    av_frame_free(&e->sound);
    av_packet_free(&e->packet);
    avcodec_free_context(&e->video);
    avcodec_free_context(&e->audio);
    // This frees the streams but not the file handle, which is why the file is closed first.
    avformat_free_context(e->format);
    delete e;
}

// A general error text is set at the start, so that each step can simply fall through on failure.
// File errors replace it with a precise one, and success clears it.
bool writeStill(const std::string& path, VideoKind kind, const uint8_t* bgraBottomUp, int sourceWidth, int sourceHeight,
                int width, int height, std::string* error) {
    const bool jpeg = kind == VideoKind::JpegStill;
    const AVPixelFormat pixels = jpeg ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_RGB24;
    const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
    AVCodecContext* still = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scale = nullptr;
    bool ok = false;
    *error = std::string("cannot encode the picture as ") + (jpeg ? "JPEG" : "PNG");
    if (still && picture && packet) {
        still->width = width;
        still->height = height;
        still->pix_fmt = pixels;
        still->time_base = AVRational{1, 1};
        if (jpeg) {
            // A fixed quantiser, fine enough that a preview shows no blocks.
            still->color_range = AVCOL_RANGE_JPEG;
            still->flags |= AV_CODEC_FLAG_QSCALE;
            // Quantiser 2 in FFmpeg's lambda units; the picture carries the same value for the
            // encoder to read.
            still->global_quality = FF_QP2LAMBDA * 2;
            picture->quality = still->global_quality;
        }
        picture->format = pixels;
        picture->width = width;
        picture->height = height;
        // At equal sizes no pixels are blended, so point sampling is enough; a larger drawing is
        // averaged by area.
        const bool larger = sourceWidth != width || sourceHeight != height;
        scale = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, width, height, pixels,
                               larger ? SWS_AREA : SWS_POINT, nullptr, nullptr, nullptr);
        // JPEG's luma and colour span the full range.
        if (scale && jpeg)
            sws_setColorspaceDetails(scale, sws_getCoefficients(SWS_CS_ITU601), 1, sws_getCoefficients(SWS_CS_ITU601),
                                     1, 0, 1 << 16, 1 << 16);
        if (scale && avcodec_open2(still, codec, nullptr) == 0 && av_frame_get_buffer(picture, 0) == 0) {
            // GL's rows go bottom up: start at the top row and step back.
            const ptrdiff_t stride = ptrdiff_t(sourceWidth) * 4;
            const uint8_t* planes[1] = {bgraBottomUp + (sourceHeight - 1) * stride};
            const int strides[1] = {-int(stride)};
            sws_scale(scale, planes, strides, 0, sourceHeight, picture->data, picture->linesize);
            // The one picture has to give its packet at once, as no flush follows.
            if (avcodec_send_frame(still, picture) == 0 && avcodec_receive_packet(still, packet) == 0) {
                FILE* file = std::fopen(path.c_str(), "wb");
                if (!file) {
                    *error = "cannot write " + path + ": " + std::strerror(errno);
                } else {
                    const bool written =
                        std::fwrite(packet->data, 1, size_t(packet->size), file) == size_t(packet->size);
                    // Closed even after a short write, and its failure counts, since buffered data
                    // may reach the disk only here.
                    const bool closed = std::fclose(file) == 0;
                    ok = written && closed;
                    if (!ok) *error = "cannot write " + path + ": " + std::strerror(errno);
                }
            }
        }
    }
    // Each path ends here, and the free calls accept whatever is still null.
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&still);
    if (ok) error->clear();
    return ok;
}
