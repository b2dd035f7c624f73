/*
 * Turns a clip's float samples into a complete WAV file image, and optionally writes it to disk.
 * EncodeWav builds the header and samples byte by byte, so the result does not depend on the
 * machine's byte order; WriteWav saves that image in one write.
 */
#include "engine/audio/Wav.h"

#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace bl {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The array holds four characters and a terminating zero, which is left out.
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

std::vector<uint8_t> EncodeWav(const AudioClip& clip) {
    const auto channels = static_cast<uint32_t>(clip.channels());
    const auto rate = static_cast<uint32_t>(clip.frequency());
    const auto dataBytes = static_cast<uint32_t>(clip.samples().size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk and 8 of data header,
    // plus the samples. With 176400 sample bytes it is 176436.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * 2);
    Put16(out, channels * 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (const float sample : clip.samples()) {
        // NaN and infinities become silence. Scaling by 32767 keeps both ends in range: 0.5 gives
        // 16384 and -1 gives -32767.
        const float clamped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
        const auto value = static_cast<int16_t>(std::lround(clamped * 32767.0f));
        Put16(out, static_cast<uint16_t>(value));
    }
    return out;
}

bool WriteWav(const AudioClip& clip, const std::filesystem::path& path, std::string& error) {
    const std::vector<uint8_t> bytes = EncodeWav(clip);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool flushed = std::fflush(file) == 0;
    // Saved before fclose, which may overwrite errno.
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written != bytes.size() || !flushed || !closed) {
        error = "cannot write " + path.string() + ": " + std::strerror(savedErrno != 0 ? savedErrno : EIO);
        return false;
    }
    return true;
}

} // namespace bl
