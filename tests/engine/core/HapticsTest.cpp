/*
 * Puts a recording backend behind the static Haptics calls and checks which requests reach it, and
 * with what strength, for values inside and outside the accepted range.
 */
#include "engine/core/Haptics.h"

#include <gtest/gtest.h>
#include <vector>

namespace bl {
namespace {

struct RecordingHaptics : HapticsBackend {
    struct Call {
        float strength;
        float seconds;
    };
    std::vector<Call> calls;
    void Rumble(float strength, float seconds) override { calls.push_back({strength, seconds}); }
};

TEST(Haptics, RequestsReachTheBackendClampedAndEmptyOnesNot) {
    struct Case {
        float strength;
        float seconds;
        bool reaches;
        float strengthSent;
    };
    const Case cases[] = {
        {0.5f, 0.1f, true, 0.5f}, {1.7f, 0.2f, true, 1.0f},  {0.0f, 0.2f, false, 0.0f},
        {-1.0f, 0.2f, false, 0.0f}, {0.5f, 0.0f, false, 0.0f}, {0.5f, -3.0f, false, 0.0f},
    };
    RecordingHaptics backend;
    Haptics::SetBackend(&backend);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << " for " << c.seconds << " s");
        backend.calls.clear();
        Haptics::Rumble(c.strength, c.seconds);
        // An ASSERT, since calls[0] below exists only if a call was recorded. 1.7 for 0.2 s must
        // arrive as 1.0 for 0.2 s.
        ASSERT_EQ(backend.calls.size(), c.reaches ? 1u : 0u);
        if (c.reaches) {
            EXPECT_FLOAT_EQ(backend.calls[0].strength, c.strengthSent);
            EXPECT_FLOAT_EQ(backend.calls[0].seconds, c.seconds);
        }
    }
    // The backend is a local of this test, so the static pointer to it is cleared before it goes
    // out of scope.
    Haptics::SetBackend(nullptr);
    // Without a backend a request is harmless.
    Haptics::Rumble(1.0f, 1.0f);
}

} // namespace
} // namespace bl
