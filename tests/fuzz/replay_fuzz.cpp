// libFuzzer target for the replay decoder and the link reader (scripts/fuzz-replay). Inputs whose first
// byte is odd are taken as a file's contents and given a header and a right checksum, so that the
// fuzzer reaches the contents' rules and not only the checksum's refusal; the byte's next bit picks the
// format version, the first one or the one written now. Whatever decodes must encode to the same bytes
// in its own version.

#include "game/Replay.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sodium.h>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace bl::game;
    std::vector<uint8_t> bytes;
    if (size > 0 && (data[0] & 1) != 0) {
        const uint8_t version = (data[0] & 2) != 0 ? 1 : kReplayFormatVersion;
        const uint8_t header[5] = {'B', 'L', 'R', 'P', version};
        bytes.assign(header, header + sizeof header);
        bytes.insert(bytes.end(), data + 1, data + size);
        uint8_t sum[16];
        crypto_generichash(sum, sizeof sum, bytes.data(), bytes.size(), nullptr, 0);
        bytes.insert(bytes.end(), sum, sum + sizeof sum);
    } else {
        bytes.assign(data, data + size);
    }
    ReplayDecodeError error;
    if (const std::optional<Replay> replay = DecodeReplay(bytes, error)) {
        if (EncodeReplay(*replay, bytes[4]) != bytes) {
            std::abort();
        }
        ReplaySeconds(*replay);
    } else if (error.text.empty()) {
        std::abort();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto fromLink = ReplayBytesFromLink(text)) {
        DecodeReplay(*fromLink, error);
    }
    return 0;
}
