/*
 * Packs a recorded run of a level into bytes, unpacks and checks such bytes, and carries them in a
 * link. EncodeReplay writes the fields through Writer in a fixed order and appends a checksum.
 * DecodeReplay tests size, start, version and checksum, then reads the same fields in the same
 * order through Reader, which remembers the first problem. For version 2 each side keeps its own
 * RecentSteps list, and the two must change in step, or the codes would point at different steps.
 * The link functions convert between bytes and text without looking at the fields.
 */
#include "game/Replay.h"

#include "engine/core/BitCast.h"
#include "game/BarLayout.h"
#include "game/LevelTable.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sodium.h>

namespace bl::game {
namespace {

constexpr uint8_t kMagic[4] = {'B', 'L', 'R', 'P'};
constexpr std::size_t kChecksumBytes = 16;
// The mark and the version byte, 4 + 1 = 5: the fields start at offset 5, and with the 16 bytes of
// checksum no accepted file is shorter than 21.
constexpr std::size_t kHeaderBytes = sizeof(kMagic) + 1;
// Reader refuses a longer text, so the services and rating texts given to EncodeReplay have to
// fit.
constexpr std::size_t kMaxTextBytes = 32;
// Also the limit of the safe-area insets, which are kept as uint16_t, so it may not grow past
// 65535.
constexpr int32_t kMaxScreen = 16384;

bool SodiumReady() {
    // sodium_init gives 0 at first, 1 when it has already run and a negative number on failure.
    // The static runs it once, at the first call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

class Writer {
public:
    void Byte(uint8_t v) { _bytes.push_back(v); }
    // Written by shifts, lowest byte first, so the file does not depend on the machine's byte
    // order.
    void Fixed64(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            Byte(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void Fixed32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            Byte(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    // Seven bits to a byte, the lowest first; the top bit says that more follow. 300 becomes AC
    // 02: its low seven bits, 2C, with the top bit set, then 300 >> 7 = 2. Zero takes one byte.
    void Varint(uint64_t v) {
        while (v >= 0x80) {
            Byte(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        Byte(static_cast<uint8_t>(v));
    }
    void Text(const std::string& text) {
        // The length goes first and no terminator is written.
        Varint(text.size());
        _bytes.insert(_bytes.end(), text.begin(), text.end());
    }
    std::vector<uint8_t>& bytes() { return _bytes; }

private:
    std::vector<uint8_t> _bytes;
};

// Reads the contents; any read past the end or any value out of its range makes it fail, after which
// every read gives 0.
class Reader {
public:
    // Only a view is kept, so the bytes must outlive the reader.
    explicit Reader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    bool ok() const { return _problem.empty(); }
    bool atEnd() const { return _at == _bytes.size(); }
    const std::string& problem() const { return _problem; }
    void Fail(std::string problem) {
        // The first problem is the one kept. Later checks, which may fail merely because reads now
        // give 0, cannot replace it, so DecodeReplay need not stop after each field.
        if (_problem.empty()) {
            _problem = std::move(problem);
        }
    }

    uint8_t Byte() {
        // After a failure the position stays where it is, even if bytes are left.
        if (!ok() || _at >= _bytes.size()) {
            Fail("it ends early");
            return 0;
        }
        return _bytes[_at++];
    }
    uint64_t Fixed64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= uint64_t(Byte()) << (8 * i);
        }
        return v;
    }
    uint32_t Fixed32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(Byte()) << (8 * i);
        }
        return v;
    }
    uint64_t Varint() {
        uint64_t v = 0;
        // A failed Byte gives 0, which has no top bit, so the loop ends there and the result is 0.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = Byte();
            // The tenth byte holds the 64th bit alone.
            if (shift == 63 && b > 1) {
                Fail("a number is too long");
                return 0;
            }
            v |= uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                // The shortest form only, so that a file has one encoding.
                if (b == 0 && shift > 0) {
                    Fail("a number is not in its shortest form");
                }
                return ok() ? v : 0;
            }
        }
        Fail("a number is too long");
        return 0;
    }
    // A whole number from 0 to `max`, named for the message.
    uint64_t Bounded(uint64_t max, const char* what) {
        // Callers narrow the result to 32 or 16 bits, and this limit is what keeps the value
        // unchanged by that cast.
        const uint64_t v = Varint();
        if (v > max) {
            Fail(std::string(what) + " is out of range");
            return 0;
        }
        return v;
    }
    std::string Text(const char* what) {
        const uint64_t n = Bounded(kMaxTextBytes, what);
        std::string text;
        // The test of ok() ends the loop at the first bad or absent character. What is returned
        // then is only part of the text, and DecodeReplay discards it with the rest.
        for (uint64_t i = 0; i < n && ok(); ++i) {
            const uint8_t c = Byte();
            if (c < 0x20 || c > 0x7E) {
                Fail(std::string(what) + " holds a character it may not");
            }
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

private:
    std::span<const uint8_t> _bytes;
    std::size_t _at = 0;
    std::string _problem;
};

void Checksum(std::span<const uint8_t> bytes, uint8_t out[kChecksumBytes]) {
    SodiumReady();
    // A hash without a key, cut to 16 bytes. EncodeReplay and DecodeReplay both call this, over
    // the mark, the version and the fields.
    crypto_generichash(out, kChecksumBytes, bytes.data(), bytes.size(), nullptr, 0);
}

std::string Base64Url(std::span<const uint8_t> bytes) {
    SodiumReady();
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The length libsodium gives includes the closing zero byte, which it writes as well; the
    // resize below takes it off, or it would end up in the link.
    std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Version 2's steps: each run of equal steps is one number, (frames - 1) × 8 + code, where code 0 … 5
// repeats one of the six steps used last (0 the latest), 6 is a new step of whole microseconds written as
// the difference from the latest step's microseconds (zigzag), and 7 a new step written as its float. A
// run played in real time, snapped to the display's refresh, mostly repeats a step or two.
constexpr uint64_t kStepCodes = 8;
// These are codes 0 to 5, so the number has to stay at or below kStepInMicroseconds, and changing
// it changes what stored files mean.
constexpr std::size_t kRecentSteps = 6;
constexpr uint64_t kStepInMicroseconds = 6;
constexpr uint64_t kStepAsFloat = 7;
// The largest whole number of microseconds within the 1/3 s a step may last.
constexpr int64_t kMaxStepMicroseconds = 333333;

float FromMicroseconds(int64_t micros) {
    // Encoder and decoder must get the same bits from the same number, so both come through here.
    // The division is done in double and rounded to float once.
    return static_cast<float>(static_cast<double>(micros) / 1e6);
}

int64_t NearestMicroseconds(float seconds) {
    return static_cast<int64_t>(std::llround(static_cast<double>(seconds) * 1e6));
}

// The step's microseconds when it is exactly the float of a whole number of them.
std::optional<int64_t> WholeMicroseconds(float seconds) {
    // Written as a negated range so that NaN, for which each comparison is false, is turned away
    // too.
    if (!(seconds >= 0.0f && seconds <= 1.0f / 3.0f)) {
        return std::nullopt;
    }
    const int64_t micros = NearestMicroseconds(seconds);
    // The step qualifies only if the way back gives the same bits. 1/60 s as a float rounds to
    // 16667 µs, but the float of 0.016667 is another number, so that step is written as its float.
    // A negative zero fails here as well.
    if (BitCast<uint32_t>(FromMicroseconds(micros)) != BitCast<uint32_t>(seconds)) {
        return std::nullopt;
    }
    return micros;
}

uint64_t ZigZag(int64_t v) {
    // Small differences of either sign become small numbers: 0, −1, 1, −2 give 0, 1, 2, 3. The
    // shift by 63 yields all ones for a negative value and flips the bits.
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t UnZigZag(uint64_t v) {
    // The lowest bit is the sign: 3 gives 1 with its bits flipped, −2.
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// The steps used last, the latest first; floats compared bit for bit.
class RecentSteps {
public:
    std::size_t size() const { return _size; }
    float At(std::size_t i) const { return _steps[i]; }
    int Find(float seconds) const {
        // Compared as bits, since 0 and −0 are equal as floats but have to be restored as they
        // were.
        for (std::size_t i = 0; i < _size; ++i) {
            if (BitCast<uint32_t>(_steps[i]) == BitCast<uint32_t>(seconds)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // With no step yet the base is 0, so a first step of 16667 µs is written as its full value. A
    // latest step that is not whole microseconds counts as the nearest one.
    int64_t LatestMicroseconds() const { return _size == 0 ? 0 : NearestMicroseconds(_steps[0]); }
    void Use(float seconds) {
        const int found = Find(seconds);
        // Moves a known step to the front and shifts down those that stood before it: using C
        // turns A B C into C A B. A new step takes the next free place, or pushes out the last
        // when six are held.
        std::size_t from = found >= 0 ? static_cast<std::size_t>(found) : std::min(_size, kRecentSteps - 1);
        if (found < 0 && _size < kRecentSteps) {
            ++_size;
        }
        for (; from > 0; --from) {
            _steps[from] = _steps[from - 1];
        }
        _steps[0] = seconds;
    }

private:
    std::array<float, kRecentSteps> _steps{};
    std::size_t _size = 0;
};

} // namespace

const char* ReplayOutcomeName(ReplayOutcome outcome) {
    switch (outcome) {
    case ReplayOutcome::Finished:
        return "finished";
    case ReplayOutcome::Busted:
        return "busted";
    case ReplayOutcome::Failed:
        return "failed";
    case ReplayOutcome::None:
        break;
    }
    // Reached for None and also for a number outside the enum.
    return "none";
}

uint64_t RulesFingerprint() {
    // Everything the level's simulation reads that is not the player's doing: the rows, where the
    // bottles, points and volume stand, and the rules' numbers (GameController.cpp, BottleActions.cpp).
    // A change to any of them must change this text.
    std::string text = "bottleline rules 1\n";
    for (const std::string_view row : kLevelRows) {
        text.append(row);
        text.push_back('\n');
    }
    auto vec = [&text](const char* name, glm::vec3 v) {
        char line[128];
        // %a writes the exact value in hexadecimal, so even a change in the last bit of a
        // coordinate changes the text and with it the fingerprint.
        std::snprintf(line, sizeof line, "%s %a %a %a\n", name, double(v.x), double(v.y), double(v.z));
        text += line;
    };
    vec("bottle collider size", kBottleColliderSize);
    vec("bottle collider center", kBottleColliderCenter);
    vec("drink point", kDrinkPoint);
    vec("smash point", kSmashPoint);
    vec("missed volume center", kMissedVolumeCenter);
    vec("missed volume size", kMissedVolumeSize);
    text += "layers " + std::to_string(kBottleLayer) + " " + std::to_string(kMissedVolumeLayer) + "\n";
    text += "first bottle 1 1.21 7, cell 0.6, speed 1.5\n"
            "ray +1 x, length 2\n"
            "miss window 1, block 3 after 2 misses\n"
            "passes up to half the bottles, waters drunk up to 2\n"
            "countdown 7, opening 4.25 then countdown\n";
    uint8_t hash[8];
    SodiumReady();
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                       0);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        // Put together lowest byte first, so that each machine gets the same number from the same
        // hash. DecodeReplay reads a stored fingerprint back without comparing it.
        v |= uint64_t(hash[i]) << (8 * i);
    }
    return v;
}

uint64_t ReplayFrames(const Replay& replay) {
    // Summed in 64 bits, as many runs together may exceed the 32 bits of one.
    uint64_t frames = 0;
    for (const ReplayStepRun& run : replay.steps) {
        frames += run.frames;
    }
    return frames;
}

double ReplaySeconds(const Replay& replay) {
    double seconds = 0.0;
    for (const ReplayStepRun& run : replay.steps) {
        // The same sum, in the same order, that DecodeReplay holds against kReplayMaxSeconds.
        seconds += double(run.frames) * double(run.seconds);
    }
    return seconds;
}

// The order of the writes is the format: a field added, dropped or moved here needs the same
// change in DecodeReplay and a new version. Values are not checked here; one out of range gives
// bytes that DecodeReplay refuses, or is cut to its byte.
std::vector<uint8_t> EncodeReplay(const Replay& r, uint8_t version) {
    Writer w;
    for (const uint8_t b : kMagic) {
        w.Byte(b);
    }
    w.Byte(version);
    w.Fixed64(r.fingerprint);
    w.Byte(static_cast<uint8_t>(r.levelIndex));
    w.Byte(static_cast<uint8_t>(r.source));
    w.Byte(static_cast<uint8_t>(r.outcome));
    w.Byte(static_cast<uint8_t>(r.percent));
    // A negative time would turn into a huge unsigned number in the cast; it is stored as 0.
    w.Varint(static_cast<uint64_t>(std::max<int64_t>(r.recordedAt, 0)));
    w.Varint(r.seed);
    w.Text(r.services);
    w.Text(r.rating);
    w.Fixed64(BitCast<uint64_t>(r.simStepSeconds));
    for (const int32_t v : {r.screenWidth, r.screenHeight, r.displayWidth, r.displayHeight}) {
        w.Varint(static_cast<uint64_t>(v));
    }
    for (const uint16_t v : r.safeArea) {
        w.Varint(v);
    }
    w.Fixed64(BitCast<uint64_t>(r.startTime));
    w.Fixed64(BitCast<uint64_t>(r.startUnscaledTime));
    for (const uint64_t word : r.random) {
        w.Fixed64(word);
    }
    w.Varint(r.layoutFrame);
    w.Varint(r.endFrame);
    for (const int32_t v : {r.score, r.missedDrinks, r.waterDrank}) {
        w.Varint(static_cast<uint64_t>(v));
    }
    w.Varint(r.steps.size());
    if (version == 1) {
        for (const ReplayStepRun& run : r.steps) {
            w.Varint(run.frames);
            w.Fixed32(BitCast<uint32_t>(run.seconds));
        }
    } else {
        RecentSteps recent;
        for (const ReplayStepRun& run : r.steps) {
            // Each run must cover at least one frame, since frames − 1 is stored. Three frames of
            // the latest step make 2 × 8 + 0 = 16, a single byte.
            const uint64_t head = uint64_t(run.frames - 1) * kStepCodes;
            // The order of the three cases is part of the format: the decoder refuses a step
            // written in a longer way than the first case that fits.
            if (const int index = recent.Find(run.seconds); index >= 0) {
                w.Varint(head + uint64_t(index));
            } else if (const std::optional<int64_t> micros = WholeMicroseconds(run.seconds)) {
                w.Varint(head + kStepInMicroseconds);
                // After a step of 16667 µs, one of 16650 µs differs by −17 and is written as 33.
                w.Varint(ZigZag(*micros - recent.LatestMicroseconds()));
            } else {
                w.Varint(head + kStepAsFloat);
                w.Fixed32(BitCast<uint32_t>(run.seconds));
            }
            // Called for repeated steps too, since they move to the front; the decoder does the
            // same at the same point.
            recent.Use(run.seconds);
        }
    }
    w.Varint(r.events.size());
    uint32_t previous = 0;
    for (const ReplayEvent& e : r.events) {
        // Events must be in frame order, or the unsigned difference wraps. Frames 10, 10, 25 are
        // written as 10, 0, 15.
        w.Varint(e.frame - previous);
        previous = e.frame;
        // The action takes the two low bits and the phase the two above; the upper four stay 0.
        w.Byte(static_cast<uint8_t>(static_cast<uint8_t>(e.action) | (static_cast<uint8_t>(e.phase) << 2)));
    }
    std::vector<uint8_t>& bytes = w.bytes();
    uint8_t sum[kChecksumBytes];
    // Taken before the append, so the sum does not cover itself.
    Checksum(bytes, sum);
    bytes.insert(bytes.end(), sum, sum + kChecksumBytes);
    // bytes refers to the writer's own vector; without the move it would be copied.
    return std::move(bytes);
}

std::optional<Replay> DecodeReplay(std::span<const uint8_t> bytes, ReplayDecodeError& error) {
    // The error is written only on failure, so it has meaning only when the result is empty.
    auto fail = [&error](ReplayError kind, std::string text) {
        error = {kind, std::move(text)};
        return std::nullopt;
    };
    // Tested first, so that nothing oversized is hashed or read.
    if (bytes.size() > kReplayMaxBytes) {
        return fail(ReplayError::TooLarge, "it is larger than a replay may be (" +
                                               std::to_string(bytes.size()) + " bytes, at most " +
                                               std::to_string(kReplayMaxBytes) + ")");
    }
    if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        return fail(ReplayError::NotAReplay, "it is not a replay (no BLRP at its start)");
    }
    if (bytes.size() < kHeaderBytes + kChecksumBytes) {
        return fail(ReplayError::Damaged, "it is cut short (" + std::to_string(bytes.size()) + " bytes)");
    }
    const uint8_t version = bytes[sizeof(kMagic)];
    // Tested before the checksum, so a file of a later format is reported as newer whether or not
    // its last 16 bytes match this sum.
    if (version > kReplayFormatVersion) {
        return fail(ReplayError::NewerVersion, "it was written by a newer game (format " +
                                                   std::to_string(version) + ", this one reads up to " +
                                                   std::to_string(kReplayFormatVersion) + ")");
    }
    const std::span<const uint8_t> signedPart = bytes.first(bytes.size() - kChecksumBytes);
    uint8_t sum[kChecksumBytes];
    Checksum(signedPart, sum);
    if (sodium_memcmp(sum, bytes.data() + signedPart.size(), kChecksumBytes) != 0) {
        return fail(ReplayError::Damaged, "it was changed or cut short (its checksum does not match)");
    }
    if (version == 0) {
        return fail(ReplayError::Malformed, "its format version is 0");
    }

    // The reader gets neither the header nor the checksum, so its end is the end of the fields and
    // atEnd can find bytes left over.
    Reader in(signedPart.subspan(kHeaderBytes));
    Replay r;
    r.fingerprint = in.Fixed64();
    r.levelIndex = in.Byte();
    const uint8_t source = in.Byte();
    const uint8_t outcome = in.Byte();
    r.percent = in.Byte();
    if (r.levelIndex >= kLevelCount) {
        in.Fail("its level is out of range");
    }
    if (source > static_cast<uint8_t>(ReplaySource::Browser)) {
        in.Fail("its source is unknown");
    }
    if (outcome > static_cast<uint8_t>(ReplayOutcome::Failed)) {
        in.Fail("its outcome is unknown");
    }
    if (r.percent > 100) {
        in.Fail("its percentage is over 100");
    }
    // The cast is made even when the value was refused, but then r is not returned.
    r.source = static_cast<ReplaySource>(source);
    r.outcome = static_cast<ReplayOutcome>(outcome);
    r.recordedAt = static_cast<int64_t>(in.Bounded(uint64_t(1) << 40, "its date"));
    r.seed = in.Varint();
    r.services = in.Text("its services mode");
    r.rating = in.Text("its rating mode");
    r.simStepSeconds = BitCast<double>(in.Fixed64());
    // The negated form refuses NaN as well, which any eight bytes may turn out to be.
    if (!(r.simStepSeconds >= 0.0 && r.simStepSeconds <= 1.0)) {
        in.Fail("its sim frame time is out of range");
    }
    for (int32_t* v : {&r.screenWidth, &r.screenHeight, &r.displayWidth, &r.displayHeight}) {
        *v = static_cast<int32_t>(in.Bounded(kMaxScreen, "a screen size"));
        if (in.ok() && *v == 0) {
            in.Fail("a screen size is 0");
        }
    }
    for (uint16_t& v : r.safeArea) {
        v = static_cast<uint16_t>(in.Bounded(kMaxScreen, "an inset"));
    }
    r.startTime = BitCast<double>(in.Fixed64());
    r.startUnscaledTime = BitCast<double>(in.Fixed64());
    for (const double t : {r.startTime, r.startUnscaledTime}) {
        if (!std::isfinite(t) || t < 0.0 || t > 1e9) {
            in.Fail("its start time is out of range");
        }
    }
    for (uint64_t& word : r.random) {
        word = in.Fixed64();
    }
    if ((r.random[0] | r.random[1] | r.random[2] | r.random[3]) == 0) {
        in.Fail("its random state is empty");
    }
    r.layoutFrame = static_cast<uint32_t>(in.Bounded(kReplayMaxFrames, "its layout frame"));
    // Frames count from 0, so a run that ends at frame 99 has 100 frames. The last index allowed
    // is therefore one below the most frames.
    r.endFrame = static_cast<uint32_t>(in.Bounded(kReplayMaxFrames - 1, "its end frame"));
    if (in.ok() && r.layoutFrame > r.endFrame) {
        in.Fail("its level is laid out after its end");
    }
    for (int32_t* v : {&r.score, &r.missedDrinks, &r.waterDrank}) {
        *v = static_cast<int32_t>(in.Bounded(1000, "a count"));
    }
    const uint64_t runCount = in.Bounded(kReplayMaxFrames, "its number of steps");
    uint64_t frames = 0;
    double seconds = 0.0;
    RecentSteps recent;
    // Stops at the first problem, so a large count with few bytes behind it ends as soon as the
    // bytes do. Nothing is reserved from the count.
    for (uint64_t i = 0; i < runCount && in.ok(); ++i) {
        ReplayStepRun run;
        if (version == 1) {
            run.frames = static_cast<uint32_t>(in.Bounded(kReplayMaxFrames, "a step's frames"));
            run.seconds = BitCast<float>(in.Fixed32());
            if (in.ok() && run.frames == 0) {
                in.Fail("a step covers no frame");
            }
        } else {
            // The largest head is the most frames with code 7: (max − 1) × 8 + 7, which is max × 8
            // − 1.
            const uint64_t head = in.Bounded(uint64_t(kReplayMaxFrames) * kStepCodes - 1, "a step's frames");
            // The reverse of the encoder: 16 gives 16 / 8 + 1 = 3 frames and code 0, the latest
            // step.
            run.frames = static_cast<uint32_t>(head / kStepCodes + 1);
            const uint64_t code = head % kStepCodes;
            if (code < kRecentSteps) {
                if (code >= recent.size()) {
                    // Fail only records the problem and the code runs on. The read below still
                    // falls inside the list's array, since code is under 6.
                    in.Fail("a step repeats one it has not had");
                }
                run.seconds = recent.At(static_cast<std::size_t>(code));
            } else if (code == kStepInMicroseconds) {
                // 33 stands for −17, so after 16667 µs the step is 16650 µs. The largest
                // difference, 333333 either way, is at most 666666 in this form, hence the limit.
                const int64_t micros =
                    recent.LatestMicroseconds() +
                    UnZigZag(in.Bounded(2 * kMaxStepMicroseconds, "a step's difference from the last"));
                if (micros < 0 || micros > kMaxStepMicroseconds) {
                    in.Fail("a step is not a frame time from 0 to 1/3 s");
                }
                run.seconds = FromMicroseconds(micros);
            } else {
                run.seconds = BitCast<float>(in.Fixed32());
                // The encoder uses the float form only when whole microseconds cannot give the
                // same bits, so any other use would be a second encoding of one replay.
                if (WholeMicroseconds(run.seconds)) {
                    in.Fail("a step of whole microseconds is written out");
                }
            }
            // A step the list holds is written as the list's; one encoding per file.
            if (in.ok() && code >= kRecentSteps && recent.Find(run.seconds) >= 0) {
                in.Fail("a step is written out that it repeats");
            }
            recent.Use(run.seconds);
        }
        // The only range check on a version 1 step or on one written as a float; NaN is refused
        // too.
        if (!(run.seconds >= 0.0f && run.seconds <= 1.0f / 3.0f)) {
            in.Fail("a step is not a frame time from 0 to 1/3 s");
        }
        frames += run.frames;
        seconds += double(run.frames) * double(run.seconds);
        r.steps.push_back(run);
    }
    // With an end frame of 99 the runs must add up to exactly 100, so each frame up to the end has
    // a step.
    if (in.ok() && frames != uint64_t(r.endFrame) + 1) {
        in.Fail("its steps cover " + std::to_string(frames) + " frames, not the " +
                std::to_string(r.endFrame + 1) + " to its end");
    }
    if (in.ok() && seconds > kReplayMaxSeconds) {
        in.Fail("it is longer than an hour");
    }
    const uint64_t eventCount = in.Bounded(kReplayMaxFrames * 4, "its number of actions");
    uint64_t frame = 0;
    // Kept apart from Fail so that reading goes on: a file that also breaks the format is reported
    // as malformed, and this error is left for one that is otherwise well formed.
    bool afterEnd = false;
    for (uint64_t i = 0; i < eventCount && in.ok(); ++i) {
        frame += in.Bounded(kReplayMaxFrames, "an action's frame");
        const uint8_t code = in.Byte();
        // A code of 6, binary 0110, is action 2 in phase 1. A phase above the last, or a bit set
        // in the upper half, is refused.
        if ((code >> 2) > static_cast<uint8_t>(ReplayPhase::Update) || (code >> 4) != 0) {
            in.Fail("an action is unknown");
        }
        // An action in the end frame itself still counts. Frames do not go down, so once one lies
        // past the end, those after it do too, and the message names the last.
        if (frame > r.endFrame) {
            afterEnd = true;
        }
        r.events.push_back({static_cast<uint32_t>(frame), static_cast<ReplayAction>(code & 3),
                            static_cast<ReplayPhase>(code >> 2)});
    }
    if (in.ok() && !in.atEnd()) {
        in.Fail("bytes follow its last action");
    }
    if (!in.ok()) {
        return fail(ReplayError::Malformed, "it breaks the replay format: " + in.problem());
    }
    if (afterEnd) {
        return fail(ReplayError::ActionAfterEnd, "it holds an action after its end (frame " +
                                                     std::to_string(frame) + ", the run ends at " +
                                                     std::to_string(r.endFrame) + ")");
    }
    return r;
}

std::string ReplayLinkFragment(std::span<const uint8_t> bytes) {
    // The URL-safe alphabet without padding has no '#', '&' or '=', the characters
    // ReplayBytesFromLink splits at.
    return "#replay=" + Base64Url(bytes);
}

std::optional<std::vector<uint8_t>> ReplayBytesFromLink(std::string_view link) {
    constexpr std::string_view kKey = "replay=";
    // Takes a whole link, a fragment or the bare text: what stands before '#' is dropped, then the
    // key if it comes first.
    if (const size_t hash = link.find('#'); hash != std::string_view::npos) {
        link.remove_prefix(hash + 1);
    }
    if (link.starts_with(kKey)) {
        link.remove_prefix(kKey.size());
    }
    // The fragment may carry other parameters after it.
    if (const size_t amp = link.find('&'); amp != std::string_view::npos) {
        link = link.substr(0, amp);
    }
    // Four characters carry three bytes, so 300 bytes need 400. The 4 is slack for rounding; the
    // exact limit on the bytes is tested by DecodeReplay.
    if (link.empty() || link.size() > kReplayMaxBytes * 4 / 3 + 4) {
        return std::nullopt;
    }
    SodiumReady();
    // The decoded bytes are fewer than the characters, so this is room enough; the resize below
    // cuts it to the true length.
    std::vector<uint8_t> bytes(link.size());
    size_t length = 0;
    // With no characters to ignore and no end pointer, a space, a padding sign or anything else
    // outside the alphabet makes the whole call fail instead of ending the text early.
    if (sodium_base642bin(bytes.data(), bytes.size(), link.data(), link.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

} // namespace bl::game
