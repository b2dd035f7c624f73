#pragma once
// Clips shipped as Ogg Vorbis files, decoded with stb_vorbis to the clip's float samples, at once or a
// piece at a time (so that a long track can be decoded over several frames). Any thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct stb_vorbis;

namespace bl {

class AudioClip;

/// Decodes a whole Ogg Vorbis stream (one or two channels) into a clip called `name`. On a stream that
/// does not decode, or has another channel count, returns nullptr and says why in `error`.
std::unique_ptr<AudioClip> DecodeOggVorbis(std::string name, std::span<const uint8_t> bytes, std::string& error);

/// The same decode, a piece at a time: Open, then Decode until it returns true, then TakeClip.
class OggVorbisDecoder {
public:
    /// Takes the file's bytes and reads the stream's header; nullptr, with the reason in `error`, when it
    /// is no Ogg Vorbis stream of one or two channels.
    static std::unique_ptr<OggVorbisDecoder> Open(std::string name, std::vector<uint8_t> bytes, std::string& error);
    ~OggVorbisDecoder();
    OggVorbisDecoder(const OggVorbisDecoder&) = delete;
    OggVorbisDecoder& operator=(const OggVorbisDecoder&) = delete;

    /// Decodes about `frames` more frames; true once the stream has ended.
    bool Decode(size_t frames);
    /// The clip once Decode has returned true; nullptr, with the reason in `error`, for a stream with no
    /// audio or a damaged one.
    std::unique_ptr<AudioClip> TakeClip(std::string& error);

private:
    OggVorbisDecoder() = default;

    std::string _name;
    std::vector<uint8_t> _bytes;
    stb_vorbis* _stream = nullptr;
    int _channels = 0;
    int _rate = 0;
    std::vector<float> _samples;
    std::vector<float> _block;
    bool _ended = false;
};

} // namespace bl
