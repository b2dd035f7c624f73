#pragma once
// The preferences file, byte by byte. All numbers are little-endian.
//
//   offset  size  field
//   0       4     magic "BLPF"
//   4       4     format version, 1
//   8       8     generation: 1 for the first save, one more for every save after it
//   16      4     length of the entries in bytes
//   20      ...   entries, in strictly increasing key order (bytewise), each:
//                   1 byte type (1 boolean, 2 integer), 2 bytes key length (1..256), the key's bytes,
//                   the value (boolean: 1 byte, 0 or 1; integer: 4 bytes, two's complement)
//   end-32  32    MAC of every byte before it: libsodium crypto_auth (HMAC-SHA-512-256)
//
// A file is accepted only when its size is exactly header + length + MAC, its MAC verifies and its
// entries parse exactly as written above; nothing else is read.

#include "engine/prefs/PrefsKey.h"
#include "engine/prefs/PrefsValue.h"

#include <cstdint>
#include <span>
#include <vector>

namespace bl {

inline constexpr std::size_t kPrefsHeaderBytes = 20;
inline constexpr std::size_t kPrefsMacBytes = 32;
inline constexpr uint32_t kPrefsFormatVersion = 1;

/// What a preferences file was found to be: verified, or the first reason it was refused.
enum class PrefsFileStatus {
    Verified,
    Missing,            // no file of that name
    NotRegular,         // a directory, FIFO, device or symbolic link
    TooLarge,           // over kPrefsMaxFileBytes
    Unreadable,         // opening or reading failed
    Truncated,          // shorter than a header and a MAC, or than its header says
    BadMagic,           // not a preferences file
    UnsupportedVersion, // a format this build does not know
    WrongLength,        // longer than its header says
    BadMac,             // edited or corrupted
    Malformed,          // the MAC verifies but the entries do not parse
};

/// A short phrase for the status: "verified", "bad MAC", "not a regular file" ...
const char* DescribePrefsFileStatus(PrefsFileStatus status);

struct PrefsDecoded {
    PrefsFileStatus status = PrefsFileStatus::Truncated;
    uint64_t generation = 0;
    PrefsEntries entries; // only when verified
};

/// The file's bytes for `entries`. The caller keeps the size within kPrefsMaxFileBytes.
std::vector<uint8_t> EncodePrefs(const PrefsEntries& entries, uint64_t generation, const PrefsKey& key);

/// Checks and parses a whole file. Never reads outside `bytes`; allocates only for the entries it keeps.
PrefsDecoded DecodePrefs(std::span<const uint8_t> bytes, const PrefsKey& key);

/// Parses the entries part alone (no header, no MAC); false when it is not exactly a list of entries.
bool DecodePrefsEntries(std::span<const uint8_t> bytes, PrefsEntries& out);

/// Size in bytes of the file EncodePrefs would write for `entries`.
std::size_t EncodedPrefsBytes(const PrefsEntries& entries);

/// Size in bytes of one entry in the file.
std::size_t EncodedPrefsEntryBytes(std::string_view key, const PrefsValue& value);

} // namespace bl
