// A finished level's run goes with its leaderboard submission: a run of the longest level played in real
// time, on any common display, with its frames measured a little early or late and a few dropped, must
// fit what a submission may carry.

#include "ScenarioSupport.h"
#include "engine/services/wire/Wire.h"
#include "game/Replay.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace bl::scenario {
namespace {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "bottleline-submission-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

TEST(ReplaySubmission, ARealTimeRunOfLevel16FitsAScoreSubmission) {
    struct Display {
        double hz;
        double fps; // the game's frame rate held on it; 0: the display's
    };
    for (const Display display : {Display{30, 0}, Display{60, 0}, Display{90, 0}, Display{120, 0},
                                  Display{144, 0}, Display{90, 60}, Display{144, 60}}) {
        const double hz = display.hz;
        SCOPED_TRACE(testing::Message() << hz << " Hz, " << display.fps << " frames a second");
        TempFolder folder;
        app::SimOptions options = LevelOptions(16);
        options.trace = false;
        options.until = {app::UntilKind::Event, 0.0, "onFinished"};
        ASSERT_EQ(app::ParseBot("perfect", options.bot), "");
        options.dt = 1.0 / hz;
        options.frameSeconds = RealTimeFrames(hz, true, display.fps);
        options.dataDir = folder.path;
        RunSim(options);
        std::ifstream in(folder.path / "replays" / "best-16.blr", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        const std::size_t chars = game::ReplayLinkFragment(bytes).size() - 8;
        const std::string rate =
            std::to_string(static_cast<int>(hz)) + "_hz" +
            (display.fps > 0 ? "_at_" + std::to_string(static_cast<int>(display.fps)) : "");
        RecordProperty("replay_bytes_" + rate, static_cast<int>(bytes.size()));
        RecordProperty("replay_chars_" + rate, static_cast<int>(chars));
        EXPECT_LE(chars, wire::kMaxReplayChars) << bytes.size() << " bytes";
        // With its score and key, the body stays within the route's limit.
        EXPECT_LE(chars + 100, wire::kMaxBodyBytes);
    }
}

} // namespace
} // namespace bl::scenario
