/*
 * Decodes an Ogg Vorbis stream held in memory into an AudioClip, in steps so that a caller can
 * spread the work. Open checks the stream and sets up the buffers, Decode is called until it
 * returns true, and TakeClip then moves the result out. Failures come back as a null pointer with
 * the reason in `error`. DecodeOggVorbis runs all three steps in one call.
 */
#include "engine/audio/OggVorbis.h"

#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/audio/StbVorbisNames.h"
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace bl {
namespace {

// Frames asked of stb_vorbis at a time, and so the granularity of Decode.
constexpr int kBlockFrames = 4096;

} // namespace

std::unique_ptr<OggVorbisDecoder> OggVorbisDecoder::Open(std::string name, std::vector<uint8_t> bytes,
                                                         std::string& error) {
    // stb_vorbis takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        error = "too large to decode";
        return nullptr;
    }
    std::unique_ptr<OggVorbisDecoder> decoder(new OggVorbisDecoder);
    decoder->_name = std::move(name);
    // The decoder must own the bytes before the stream is opened: stb_vorbis reads from this
    // memory during decoding and makes no copy.
    decoder->_bytes = std::move(bytes);
    int code = 0;
    decoder->_stream =
        stb_vorbis_open_memory(decoder->_bytes.data(), static_cast<int>(decoder->_bytes.size()), &code, nullptr);
    if (decoder->_stream == nullptr) {
        error = "not an Ogg Vorbis stream (stb_vorbis error " + std::to_string(code) + ")";
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(decoder->_stream);
    if (info.channels != 1 && info.channels != 2) {
        error = std::to_string(info.channels) + " channels; a clip has 1 or 2";
        // Returning here destroys the decoder, which closes the stream already opened.
        return nullptr;
    }
    decoder->_channels = info.channels;
    decoder->_rate = static_cast<int>(info.sample_rate);
    const auto channels = static_cast<size_t>(info.channels);
    // The last page's granule position gives the exact length, so one allocation holds the clip; a
    // damaged page may claim any length, so the reserve is capped and the rest grows as frames arrive.
    constexpr size_t kMaxReservedFrames = size_t{48000} * 600;
    decoder->_samples.reserve(
        std::min<size_t>(stb_vorbis_stream_length_in_samples(decoder->_stream), kMaxReservedFrames) * channels);
    decoder->_block.resize(kBlockFrames * channels);
    return decoder;
}

OggVorbisDecoder::~OggVorbisDecoder() {
    if (_stream != nullptr) {
        stb_vorbis_close(_stream);
    }
}

bool OggVorbisDecoder::Decode(size_t frames) {
    const auto channels = static_cast<size_t>(_channels);
    size_t decoded = 0;
    // Whole blocks are decoded, so the request is a minimum: asking for 5000 frames of a long
    // stream yields 8192. A request for 0 counts as 1, so each call makes progress until the end.
    while (!_ended && decoded < std::max<size_t>(frames, 1)) {
        // The size passed counts floats over all channels, while the result counts frames: a
        // stereo block of 8192 floats returns at most 4096.
        const int got = stb_vorbis_get_samples_float_interleaved(_stream, _channels, _block.data(),
                                                                 static_cast<int>(_block.size()));
        // No frames means the end or an error; TakeClip tells them apart.
        if (got <= 0) {
            _ended = true;
            break;
        }
        _samples.insert(_samples.end(), _block.begin(), _block.begin() + static_cast<std::ptrdiff_t>(got * channels));
        decoded += static_cast<size_t>(got);
    }
    return _ended;
}

std::unique_ptr<AudioClip> OggVorbisDecoder::TakeClip(std::string& error) {
    const size_t frames = _samples.size() / static_cast<size_t>(_channels);
    const int failure = stb_vorbis_get_error(_stream);
    // VORBIS_need_more_data is accepted because it says that the input ran out, not that it is
    // corrupt.
    if (!_ended || frames == 0 || (failure != VORBIS__no_error && failure != VORBIS_need_more_data)) {
        error = !_ended      ? "not decoded to its end"
                : frames == 0 ? "no audio in the stream"
                              : "damaged stream (stb_vorbis error " + std::to_string(failure) + ")";
        return nullptr;
    }
    // Moves out the name and samples, so a decoder gives its clip once.
    return std::make_unique<AudioClip>(std::move(_name), _rate, _channels, std::move(_samples));
}

std::unique_ptr<AudioClip> DecodeOggVorbis(std::string name, std::span<const uint8_t> bytes, std::string& error) {
    std::unique_ptr<OggVorbisDecoder> decoder =
        OggVorbisDecoder::Open(std::move(name), std::vector<uint8_t>(bytes.begin(), bytes.end()), error);
    if (!decoder) {
        return nullptr;
    }
    // The largest possible request keeps the loop going until the stream ends.
    decoder->Decode(std::numeric_limits<size_t>::max());
    return decoder->TakeClip(error);
}

} // namespace bl
