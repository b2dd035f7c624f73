/*
 * The bytes made by EncodeWav are compared with the WAV layout: a 44-byte header followed by
 * little-endian 16-bit samples. Small readers pick numbers out of the byte vector, so the checks
 * do not depend on the byte order of the machine. WriteWav is held to the same bytes on disk, and
 * a last test covers how AudioClip treats impossible shapes.
 */
#include "engine/audio/AudioClip.h"
#include "engine/audio/Wav.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace bl {

namespace {

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is cast first because a uint8_t is promoted to a signed int, where a value of
    // 0x80 or more shifted by 24 would run into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Read16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
int16_t SampleAt(const std::vector<uint8_t>& b, size_t index) {
    // Samples start right after the header, two bytes each, so sample 3 is at byte 50. The cast
    // turns 0x8001 back into -32767.
    return static_cast<int16_t>(Read16(b, 44 + index * 2));
}

TEST(Wav, HeaderDescribesSixteenBitPcmOfTheClip) {
    const AudioClip clip("stereo", 22050, 2, std::vector<float>(10, 0.0f));
    const std::vector<uint8_t> wav = EncodeWav(clip);
    ASSERT_EQ(wav.size(), 44u + 20u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes: 64 - 8 = 56.
    EXPECT_EQ(Read32(wav, 4), 36u + 20u);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Read16(wav, 20), 1);      // PCM
    EXPECT_EQ(Read16(wav, 22), 2);      // channels
    EXPECT_EQ(Read32(wav, 24), 22050u); // rate
    // Bytes per second: 2 channels of 2 bytes make 4 bytes a frame.
    EXPECT_EQ(Read32(wav, 28), 22050u * 4);
    EXPECT_EQ(Read16(wav, 32), 4);
    EXPECT_EQ(Read16(wav, 34), 16);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(Read32(wav, 40), 20u);
}

TEST(Wav, SamplesRoundAndClampToSixteenBits) {
    struct Case {
        float in;
        int16_t out;
    };
    // Samples are scaled by 32767, so 0.5 becomes 16383.5 and rounds away from zero to 16384.
    // Values beyond 1 are clamped, but infinity counts as invalid, like NaN, and gives 0.
    const Case cases[] = {{0.0f, 0},       {1.0f, 32767}, {-1.0f, -32767}, {2.5f, 32767},
                          {-7.0f, -32767}, {0.5f, 16384}, {-0.5f, -16384}, {1.0f / 32767.0f, 1},
                          {NAN, 0},        {INFINITY, 0}};
    std::vector<float> samples;
    for (const Case& c : cases) {
        samples.push_back(c.in);
    }
    const AudioClip clip("mono", 8000, 1, samples);
    const std::vector<uint8_t> wav = EncodeWav(clip);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(SampleAt(wav, i), cases[i].out) << cases[i].in;
    }
}

TEST(Wav, WriteReportsAFolderThatIsNotThere) {
    const AudioClip clip("mono", 8000, 1, std::vector<float>(4, 0.1f));
    std::string error;
    EXPECT_FALSE(WriteWav(clip, "/nonexistent-folder/clip.wav", error));
    EXPECT_NE(error.find("/nonexistent-folder/clip.wav"), std::string::npos) << error;

    const auto path =
        std::filesystem::temp_directory_path() / ("bl-wav-test-" + std::to_string(getpid()) + ".wav");
    ASSERT_TRUE(WriteWav(clip, path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, EncodeWav(clip));
    std::filesystem::remove(path);
}

TEST(AudioClip, BadShapeMakesASilentClip) {
    struct Case {
        int rate;
        int channels;
        size_t samples;
    };
    // A zero rate, an unsupported channel count, and 9 samples that do not divide into stereo
    // frames.
    const Case cases[] = {{0, 1, 10}, {44100, 3, 9}, {44100, 2, 9}};
    for (const Case& c : cases) {
#ifdef NDEBUG
        const AudioClip clip("bad", c.rate, c.channels, std::vector<float>(c.samples, 0.5f));
        EXPECT_EQ(clip.frames(), 0u);
        EXPECT_GT(clip.frequency(), 0);
#else
        // With assertions on, the constructor ends the process, so it runs in the child process of
        // a death test.
        EXPECT_DEATH(AudioClip("bad", c.rate, c.channels, std::vector<float>(c.samples, 0.5f)), "bad rate");
#endif
    }
    const AudioClip good("good", 48000, 2, std::vector<float>(96000, 0.0f));
    EXPECT_EQ(good.frames(), 48000u);
    EXPECT_DOUBLE_EQ(good.lengthSeconds(), 1.0);
}

} // namespace

} // namespace bl
