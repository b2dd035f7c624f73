/*
 * Converts entries to and from one byte layout: magic, version, generation and entry length, then
 * the entries, then a MAC over all of it. Numbers are stored low byte first, whatever the machine.
 * EncodePrefs takes its length field from the same size functions that PlayerPrefs uses for its
 * limit, so these must change together with the layout. DecodePrefs checks size, magic, version,
 * length and MAC in that order, and only then lets DecodePrefsEntries parse the entries.
 */
#include "engine/prefs/PrefsFormat.h"

#include <cstring>
#include <sodium.h>

namespace bl {
namespace {

constexpr uint8_t kMagic[4] = {'B', 'L', 'P', 'F'};
constexpr uint8_t kTypeBool = 1;
constexpr uint8_t kTypeInt = 2;

// crypto_auth writes crypto_auth_BYTES bytes into the room EncodePrefs makes for the MAC, so the
// two sizes must agree.
static_assert(kPrefsMacBytes == crypto_auth_BYTES);

void EnsureSodium() {
    // Idempotent and thread-safe; fails only when the system has no randomness source, which
    // crypto_auth does not need.
    static const int ready = sodium_init();
    (void)ready;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// Starts at the last byte, the highest one: 2C 01 gives 0x01, then 0x012C, which is 300. The
// result holds at most 8 bytes.
uint64_t GetLittleEndian(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// A cursor over untrusted bytes: every read checks what is left first.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    bool AtEnd() const { return _at == _bytes.size(); }

    bool Read(std::size_t count, const uint8_t*& out) {
        // Compares with what is left instead of adding count to _at, which could wrap. _at never
        // passes the size, so the subtraction cannot go below zero.
        if (_bytes.size() - _at < count) {
            return false;
        }
        out = _bytes.data() + _at;
        _at += count;
        return true;
    }

private:
    std::span<const uint8_t> _bytes;
    std::size_t _at = 0;
};

} // namespace

const char* DescribePrefsFileStatus(PrefsFileStatus status) {
    switch (status) {
    case PrefsFileStatus::Verified: return "verified";
    case PrefsFileStatus::Missing: return "missing";
    case PrefsFileStatus::NotRegular: return "not a regular file";
    case PrefsFileStatus::TooLarge: return "larger than 64 KiB";
    case PrefsFileStatus::Unreadable: return "unreadable";
    case PrefsFileStatus::Truncated: return "truncated";
    case PrefsFileStatus::BadMagic: return "not a preferences file";
    case PrefsFileStatus::UnsupportedVersion: return "an unknown format version";
    case PrefsFileStatus::WrongLength: return "longer than its header says";
    case PrefsFileStatus::BadMac: return "bad MAC (edited or corrupted)";
    case PrefsFileStatus::Malformed: return "malformed entries";
    }
    return "unknown";
}

std::size_t EncodedPrefsEntryBytes(std::string_view key, const PrefsValue& value) {
    // Type byte, two length bytes, key, then 1 or 4 value bytes: a 10-byte key takes 14 bytes with
    // a boolean and 17 with an integer.
    return 1 + 2 + key.size() + (std::holds_alternative<bool>(value) ? 1 : 4);
}

std::size_t EncodedPrefsBytes(const PrefsEntries& entries) {
    std::size_t total = kPrefsHeaderBytes + kPrefsMacBytes;
    for (const auto& [key, value] : entries) {
        total += EncodedPrefsEntryBytes(key, value);
    }
    return total;
}

std::vector<uint8_t> EncodePrefs(const PrefsEntries& entries, uint64_t generation, const PrefsKey& key) {
    EnsureSodium();
    const std::size_t total = EncodedPrefsBytes(entries);
    std::vector<uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
    PutU32(out, kPrefsFormatVersion);
    PutU64(out, generation);
    // Counts the entries alone. The two entries of 14 and 17 bytes give 31.
    PutU32(out, static_cast<uint32_t>(total - kPrefsHeaderBytes - kPrefsMacBytes));
    // The entries go out in the container's own order, which has to be the increasing key order
    // that DecodePrefsEntries demands.
    for (const auto& [name, value] : entries) {
        if (const bool* b = std::get_if<bool>(&value)) {
            out.push_back(kTypeBool);
            PutU16(out, static_cast<uint16_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
            out.push_back(*b ? 1 : 0);
        } else {
            out.push_back(kTypeInt);
            PutU16(out, static_cast<uint16_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
            PutU32(out, static_cast<uint32_t>(std::get<int32_t>(value)));
        }
    }
    // Taken before the resize, because it marks both the end of the signed bytes and the start of
    // the MAC. The header is signed too, so a changed generation fails the check.
    const std::size_t signedBytes = out.size();
    out.resize(signedBytes + kPrefsMacBytes);
    crypto_auth(out.data() + signedBytes, out.data(), signedBytes, key.bytes.data());
    return out;
}

bool DecodePrefsEntries(std::span<const uint8_t> bytes, PrefsEntries& out) {
    out.clear();
    Reader reader(bytes);
    const std::string* previous = nullptr;
    while (!reader.AtEnd()) {
        const uint8_t* head = nullptr;
        // One type byte and two bytes of key length.
        if (!reader.Read(3, head)) {
            return false;
        }
        const uint8_t type = head[0];
        const auto keyBytes = static_cast<std::size_t>(GetLittleEndian(head + 1, 2));
        if ((type != kTypeBool && type != kTypeInt) || keyBytes == 0 || keyBytes > kPrefsMaxKeyBytes) {
            return false;
        }
        const uint8_t* keyData = nullptr;
        const uint8_t* valueData = nullptr;
        if (!reader.Read(keyBytes, keyData) || !reader.Read(type == kTypeBool ? 1 : 4, valueData)) {
            return false;
        }
        std::string key(reinterpret_cast<const char*>(keyData), keyBytes);
        // Strictly increasing keys: one order for one content, and no duplicates.
        if (previous != nullptr && !(*previous < key)) {
            return false;
        }
        PrefsValue value;
        if (type == kTypeBool) {
            // Only 0 and 1 are accepted, so each boolean has a single encoding.
            if (valueData[0] > 1) {
                return false;
            }
            value = valueData[0] == 1;
        } else {
            // Passes through 32 unsigned bits to bring back the sign: FF FF FF FF is 4294967295
            // and becomes -1.
            value = static_cast<int32_t>(static_cast<uint32_t>(GetLittleEndian(valueData, 4)));
        }
        // Keys arrive in increasing order, so the end is the right hint. previous points at the
        // stored key because the local one has been moved from and ends with this pass.
        previous = &out.emplace_hint(out.end(), std::move(key), value)->first;
    }
    return true;
}

PrefsDecoded DecodePrefs(std::span<const uint8_t> bytes, const PrefsKey& key) {
    EnsureSodium();
    PrefsDecoded result;
    // Makes the fixed header offsets below readable. An empty store is exactly this long and
    // passes.
    if (bytes.size() < kPrefsHeaderBytes + kPrefsMacBytes) {
        result.status = PrefsFileStatus::Truncated;
        return result;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        result.status = PrefsFileStatus::BadMagic;
        return result;
    }
    if (GetLittleEndian(bytes.data() + 4, 4) != kPrefsFormatVersion) {
        result.status = PrefsFileStatus::UnsupportedVersion;
        return result;
    }
    const uint64_t length = GetLittleEndian(bytes.data() + 16, 4);
    // Added in 64 bits, so a huge length field cannot wrap. With 31 entry bytes the file must have
    // 20 + 31 + 32 = 83 bytes: 80 is truncated, 90 is too long.
    const uint64_t expected = kPrefsHeaderBytes + length + kPrefsMacBytes;
    if (bytes.size() != expected) {
        result.status = bytes.size() < expected ? PrefsFileStatus::Truncated : PrefsFileStatus::WrongLength;
        return result;
    }
    const std::size_t signedBytes = bytes.size() - kPrefsMacBytes;
    if (crypto_auth_verify(bytes.data() + signedBytes, bytes.data(), signedBytes, key.bytes.data()) != 0) {
        result.status = PrefsFileStatus::BadMac;
        return result;
    }
    if (!DecodePrefsEntries(bytes.subspan(kPrefsHeaderBytes, static_cast<std::size_t>(length)), result.entries)) {
        // The parser may have stored some entries before it failed; none of them may reach the
        // caller.
        result.entries.clear();
        result.status = PrefsFileStatus::Malformed;
        return result;
    }
    result.generation = GetLittleEndian(bytes.data() + 8, 8);
    result.status = PrefsFileStatus::Verified;
    return result;
}

} // namespace bl
