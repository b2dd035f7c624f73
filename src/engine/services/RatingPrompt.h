#pragma once
// The app-rating prompt service: may the prompt be shown now, and show it. Its rule asks rarely: never
// again once the player has rated or said "no thanks", at most kMaxShowsPerYear times in any 365 days,
// and not within kMinDaysBetweenShows of the previous time. For tests and `sim --rating` the rule can be
// replaced by a fixed answer. What was shown and answered lives in `rating.json` in the data folder.
// Show opens the modal prompt; the screen that draws it calls Answer. Main thread only; nothing throws.

#include "engine/prefs/PrefsFileSystem.h"
#include "engine/services/ServiceClock.h"
#include "engine/services/ServiceDefault.h"
#include "engine/services/ServiceFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace bl::services {

enum class RatingMode { Rule, Allow, Deny };

enum class RatingAnswer { Rate, NoThanks, Later };

class RatingPrompt : public ServiceDefault<RatingPrompt> {
public:
    static constexpr const char* kFileName = "rating.json";
    static constexpr int kMaxShowsPerYear = 3;
    static constexpr int kMinDaysBetweenShows = 30;

    /// "allow" or "deny" (the fixed answers of `sim --rating`); nullopt for anything else.
    static std::optional<RatingMode> ParseMode(std::string_view text);

    /// A prompt kept in memory only, following the rule.
    RatingPrompt();
    /// A prompt whose record lives in `folder` (not created; empty: memory only). Reads it at once.
    RatingPrompt(std::filesystem::path folder, RatingMode mode, PrefsFileSystem& fs = DefaultFileSystem(),
                 WallClock clock = SystemWallClock());
    RatingPrompt(const RatingPrompt&) = delete;
    RatingPrompt& operator=(const RatingPrompt&) = delete;

    /// Whether the prompt may be shown now (a `rating` query record). Never while it is open.
    bool MayShowNow();
    /// Opens the prompt and remembers when. Ignored while it is open.
    void Show();
    bool IsOpen() const { return _open; }
    /// Closes the prompt with the player's answer; Rate and NoThanks end the asking for good.
    void Answer(RatingAnswer answer);


    static PrefsFileSystem& DefaultFileSystem();

private:
    bool RuleAllows(int64_t now) const;
    void Load();
    void Save();

    ServiceFile _file;
    RatingMode _mode;
    WallClock _clock;
    // Calendar times of the shows, oldest first; only the last year's are kept.
    std::vector<int64_t> _shownAt;
    bool _finished = false;
    bool _open = false;
};

} // namespace bl::services
