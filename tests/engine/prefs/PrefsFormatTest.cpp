/*
 * Checks the byte layout of a preferences file and the decoder's verdict on damaged ones, all in
 * memory. Well-formed input comes from EncodePrefs, and tests then edit, cut or overwrite those
 * bytes. Because an edit without a new MAC is stopped before the entries are parsed, SignedFile
 * builds correctly signed files around bad entries. A refused file must report its status and
 * yield no entries.
 */
#include "PrefsTestSupport.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sodium.h>

namespace bl {
namespace {

using test::TestKey;

// A file around raw entry bytes with a correct header and MAC, to reach the entry parser.
std::vector<uint8_t> SignedFile(const std::vector<uint8_t>& entries) {
    // The sixteen bytes are the magic, version 1 and generation 7, the numbers stored lowest byte
    // first. The entry length appended below completes the 20-byte header.
    std::vector<uint8_t> file = {'B', 'L', 'P', 'F', 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    const auto length = static_cast<uint32_t>(entries.size());
    for (int shift = 0; shift < 32; shift += 8) {
        file.push_back(static_cast<uint8_t>(length >> shift));
    }
    file.insert(file.end(), entries.begin(), entries.end());
    // Taken before the resize, so the MAC covers the header and entries but not its own bytes. The
    // data pointers are read after the resize, which may move the buffer.
    const std::size_t signedBytes = file.size();
    file.resize(signedBytes + kPrefsMacBytes);
    crypto_auth(file.data() + signedBytes, file.data(), signedBytes, TestKey().bytes.data());
    return file;
}

TEST(PrefsFormat, RoundTripKeepsEveryValueTypeAndGeneration) {
    // Covers an empty store, both ends of the integer range, a key of the maximum length and a key
    // with a NUL in it. That last one needs the explicit length 6, since a plain C string would
    // end at its first byte.
    const PrefsEntries cases[] = {
        {},
        test::SampleEntries(),
        {{"min", std::numeric_limits<int32_t>::min()}, {"max", std::numeric_limits<int32_t>::max()},
         {"minus one", -1}, {"zero", 0}, {"false", false}, {"true", true}},
        {{std::string(kPrefsMaxKeyBytes, 'k'), 5}, {std::string("\0\xff key", 6), true}},
    };
    for (const PrefsEntries& entries : cases) {
        // All eight bytes of the generation differ, so one lost or misplaced on only one side of
        // the round trip shows up.
        const std::vector<uint8_t> bytes = EncodePrefs(entries, 0x0102030405060708u, TestKey());
        EXPECT_EQ(bytes.size(), EncodedPrefsBytes(entries));
        const PrefsDecoded decoded = DecodePrefs(bytes, TestKey());
        ASSERT_EQ(decoded.status, PrefsFileStatus::Verified);
        EXPECT_EQ(decoded.generation, 0x0102030405060708u);
        EXPECT_EQ(decoded.entries, entries);
    }
}

TEST(PrefsFormat, LayoutIsLittleEndianWithTheMacLast) {
    // Integer entry "A" takes 1 type + 2 key length + 1 key + 4 value = 8 bytes and boolean "B"
    // takes 5, which gives the 13 in the header.
    const std::vector<uint8_t> bytes = EncodePrefs({{"A", 0x01020304}, {"B", true}}, 9, TestKey());
    const std::vector<uint8_t> expected = {
        'B', 'L', 'P', 'F', 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 13, 0, 0, 0, // header, 13 bytes of entries
        2, 1, 0, 'A', 4, 3, 2, 1,                                         // integer "A"
        1, 1, 0, 'B', 1,                                                  // boolean "B"
    };
    // Must hold before the comparisons below, which read expected.size() bytes plus a MAC from the
    // encoded buffer.
    ASSERT_EQ(bytes.size(), expected.size() + kPrefsMacBytes);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    EXPECT_EQ(crypto_auth_verify(bytes.data() + expected.size(), bytes.data(), expected.size(),
                                 TestKey().bytes.data()),
              0);
}

TEST(PrefsFormat, RefusesEachKindOfBadFile) {
    const std::vector<uint8_t> good = EncodePrefs(test::SampleEntries(), 3, TestKey());
    // Each change works on its own copy of the good file, so the cases do not build on one
    // another.
    auto with = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        PrefsFileStatus status;
    };
    // The expected statuses also fix the order of the checks. A changed version reports
    // UnsupportedVersion although the MAC no longer matches, and a wrong length is reported before
    // the MAC too. The SignedFile rows pass the MAC and reach the parser: "key past the end"
    // declares 9 key bytes with 2 left, and the duplicate and misordered rows show that keys must
    // strictly ascend.
    const Case cases[] = {
        {"empty", {}, PrefsFileStatus::Truncated},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + kPrefsHeaderBytes),
         PrefsFileStatus::Truncated},
        {"magic", with([](auto& b) { b[0] = 'X'; }), PrefsFileStatus::BadMagic},
        {"version", with([](auto& b) { b[4] = 2; }), PrefsFileStatus::UnsupportedVersion},
        {"length too big", with([](auto& b) { b[16] += 1; }), PrefsFileStatus::Truncated},
        {"length huge", with([](auto& b) { b[19] = 0xff; }), PrefsFileStatus::Truncated},
        {"trailing byte", with([](auto& b) { b.push_back(0); }), PrefsFileStatus::WrongLength},
        {"entry edited", with([](auto& b) { b[kPrefsHeaderBytes + 4] ^= 1; }), PrefsFileStatus::BadMac},
        {"generation edited", with([](auto& b) { b[8] ^= 1; }), PrefsFileStatus::BadMac},
        {"mac edited", with([](auto& b) { b.back() ^= 0x80; }), PrefsFileStatus::BadMac},
        {"unknown type", SignedFile({3, 1, 0, 'a', 0}), PrefsFileStatus::Malformed},
        {"empty key", SignedFile({1, 0, 0, 1}), PrefsFileStatus::Malformed},
        {"key too long", SignedFile({1, 1, 1}), PrefsFileStatus::Malformed},
        {"key past the end", SignedFile({1, 9, 0, 'a', 1}), PrefsFileStatus::Malformed},
        {"integer cut short", SignedFile({2, 1, 0, 'a', 1, 2}), PrefsFileStatus::Malformed},
        {"boolean not 0 or 1", SignedFile({1, 1, 0, 'a', 2}), PrefsFileStatus::Malformed},
        {"duplicate key", SignedFile({1, 1, 0, 'a', 1, 2, 1, 0, 'a', 0, 0, 0, 0}), PrefsFileStatus::Malformed},
        {"keys out of order", SignedFile({1, 1, 0, 'b', 1, 1, 1, 0, 'a', 0}), PrefsFileStatus::Malformed},
        {"half an entry header", SignedFile({1, 1}), PrefsFileStatus::Malformed},
    };
    for (const Case& c : cases) {
        const PrefsDecoded decoded = DecodePrefs(c.bytes, TestKey());
        EXPECT_EQ(decoded.status, c.status) << c.name;
        EXPECT_TRUE(decoded.entries.empty()) << c.name;
    }
    // An undamaged file under another key gives the same status as an edited one.
    EXPECT_EQ(DecodePrefs(good, TestKey(0x01)).status, PrefsFileStatus::BadMac);
}

TEST(PrefsFormat, EveryTruncationAndEveryBitFlipIsRefused) {
    const std::vector<uint8_t> good = EncodePrefs(test::SampleEntries(), 3, TestKey());
    for (std::size_t length = 0; length < good.size(); ++length) {
        const std::span<const uint8_t> cut(good.data(), length);
        EXPECT_NE(DecodePrefs(cut, TestKey()).status, PrefsFileStatus::Verified) << "length " << length;
    }
    // Runs over the whole file, MAC included. Bit 13, for example, is byte 1 with mask 0x20.
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        std::vector<uint8_t> flipped = good;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_NE(DecodePrefs(flipped, TestKey()).status, PrefsFileStatus::Verified) << "bit " << bit;
    }
}

TEST(PrefsFormat, RandomBytesAreRefused) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    const std::vector<uint8_t> header = EncodePrefs({}, 1, TestKey());
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> bytes(std::uniform_int_distribution<std::size_t>(0, 400)(random));
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        // Half the time behind a plausible header, so that the later checks are reached too.
        if (round % 2 == 1 && bytes.size() >= kPrefsHeaderBytes) {
            // Copies the magic, version and generation only. The length at bytes 16 to 19 must
            // match this buffer's size and is filled in below.
            std::copy(header.begin(), header.begin() + 16, bytes.begin());
            // For 100 bytes this gives 100 - 20 - 32 = 48. With a header but no room for a MAC the
            // unsigned subtraction wraps, and the size test in the loop condition then keeps the
            // result from being stored.
            const auto length = static_cast<uint32_t>(bytes.size() - kPrefsHeaderBytes - kPrefsMacBytes);
            for (int i = 0; i < 4 && bytes.size() >= kPrefsHeaderBytes + kPrefsMacBytes; ++i) {
                bytes[16 + i] = static_cast<uint8_t>(length >> (8 * i));
            }
        }
        EXPECT_NE(DecodePrefs(bytes, TestKey()).status, PrefsFileStatus::Verified);
    }
}

} // namespace
} // namespace bl
