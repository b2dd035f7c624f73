// A finished level's run goes with its leaderboard submission: a run of the longest level played in real
// time, where every frame's step differs a little, must fit what a submission may carry.

#include "ScenarioSupport.h"
#include "engine/services/wire/Wire.h"
#include "game/Replay.h"

#include <cmath>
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
    for (const double hz : {60.0, 144.0}) {
        SCOPED_TRACE(hz);
        TempFolder folder;
        app::SimOptions options = LevelOptions(16);
        options.trace = false;
        options.until = {app::UntilKind::Event, 0.0, "onFinished"};
        ASSERT_EQ(app::ParseBot("perfect", options.bot), "");
        options.dt = 1.0 / hz;
        // No two frames alike, as a display's clock gives them.
        options.frameSeconds = [hz](long frame) { return 1.0 / hz + 0.0005 * std::sin(double(frame) * 0.7); };
        options.dataDir = folder.path;
        RunSim(options);
        std::ifstream in(folder.path / "replays" / "best-16.blr", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty());
        const std::size_t chars = game::ReplayLinkFragment(bytes).size() - 8;
        RecordProperty("replay_chars_" + std::to_string(static_cast<int>(hz)) + "_hz",
                       static_cast<int>(chars));
        EXPECT_LE(chars, wire::kMaxReplayChars) << bytes.size() << " bytes";
        // With its score and key, the body stays within the route's limit.
        EXPECT_LE(chars + 100, wire::kMaxScoreBodyBytes);
    }
}

} // namespace
} // namespace bl::scenario
