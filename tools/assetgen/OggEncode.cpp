/*
 * Turns interleaved float samples into a complete Ogg Vorbis file held in memory. Samples pass in
 * chunks through the Vorbis analysis, come out as blocks, then as packets, and are gathered into
 * Ogg pages that are appended to the result. The three header packets go first, and an empty write
 * after the last chunk makes the encoder finish the stream.
 */
#include "OggEncode.h"

#include <algorithm>
#include <vorbis/vorbisenc.h>

namespace bl::assetgen {

namespace {

// A page only points into the stream's own buffers, so its bytes are copied before the next call
// on that stream.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> EncodeOggVorbis(std::span<const float> samples, int channels, int sampleRate, float quality,
                                     std::string& error) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
        vorbis_info_clear(&info);
        error = "libvorbisenc refuses " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz";
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "bl_assetgen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number, so the same samples always give the same file.
    ogg_stream_init(&stream, 0x426f7474);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces the headers out now, so that audio starts on a fresh page as Vorbis
    // requires.
    while (ogg_stream_flush(&stream, &page) != 0) {
        Append(out, page);
    }

    // Counts whole frames; samples left over from an incomplete last frame are not encoded.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t kChunk = 4096;
    bool ended = false;
    for (size_t at = 0; !ended;) {
        const size_t count = std::min(kChunk, frames - at);
        if (count == 0) {
            // Writing zero frames marks the end of input. Empty input comes here on the first
            // pass.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i) {
                for (size_t c = 0; c < static_cast<size_t>(channels); ++c) {
                    // Splits the channels apart: in stereo with at = 4096, i = 1 and c = 1, this
                    // reads samples[8195].
                    buffer[c][i] = samples[(at + i) * static_cast<size_t>(channels) + c];
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            at += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    Append(out, page);
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
        if (count == 0) {
            // Pushes out what is still too small to fill a page.
            while (ogg_stream_flush(&stream, &page) != 0) {
                Append(out, page);
                ended = true;
            }
            ended = true;
        }
    }

    // Released in reverse order of setup, since the analysis state refers to info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace bl::assetgen
