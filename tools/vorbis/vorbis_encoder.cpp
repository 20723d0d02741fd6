/*
 * Encodes interleaved float samples into a complete Ogg Vorbis stream held in memory. Samples go
 * in chunks to the Vorbis analysis, which yields blocks, then packets; the Ogg stream gathers
 * packets into pages, and appendPage copies each page to the output. The three header packets must
 * go in before any audio.
 */
#include "tools/vorbis/vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace {

void appendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

bool encodeVorbis(const std::vector<float>& interleaved, const VorbisEncoding& encoding, std::vector<uint8_t>& ogg) {
    ogg.clear();
    // Also keeps the division by the channel count below from dividing by zero.
    if (encoding.channels < 1) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, encoding.channels, encoding.rate, encoding.quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    if (encoding.title != nullptr) vorbis_comment_add_tag(&comment, "TITLE", encoding.title);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);

    ogg_stream_state stream;
    ogg_stream_init(&stream, int(encoding.serial));
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing forces the headers out even on part-filled pages, so audio starts on a fresh page.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(ogg, page);

    const size_t channels = size_t(encoding.channels);
    // Integer division drops an incomplete last frame: 7 stereo samples give 3 frames.
    const size_t frames = interleaved.size() / channels;
    const size_t chunk = 4096;
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        // 10000 frames go in as 4096, 4096 and 1808, then a pass with 0 marks the end; empty input
        // goes straight to that pass.
        const size_t n = std::min(chunk, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // end of stream
        } else {
            float** in = vorbis_analysis_buffer(&dsp, int(n));
            // The encoder wants one array per channel: in stereo, frame 5 comes from samples 10
            // and 11.
            for (size_t i = 0; i < n; ++i)
                for (size_t c = 0; c < channels; ++c) in[c][i] = interleaved[channels * (done + i) + c];
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        }
        // A chunk may complete no block or several, so all that are ready are drained before more
        // input.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(ogg, page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        // Ends the loop after the end-of-stream pass even if no closing page came out yet; the
        // flush below collects what remains.
        if (n == 0) finished = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(ogg, page);

    // The block and analysis state refer to info, so info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}
