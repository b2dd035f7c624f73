/*
 * Decides whether the rating prompt may open, from the stored times of earlier shows and a flag
 * that ends the asking, and tracks whether it is open. Callers ask MayShowNow first, because Show
 * does not check the rule itself; Answer then closes what Show opened. Times and flag are saved,
 * the open state is not.
 */
#include "engine/services/RatingPrompt.h"

#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"

#include <algorithm>

namespace bl::services {
namespace {

constexpr int kFormat = 1;
constexpr int64_t kDay = 24 * 60 * 60;
constexpr int64_t kYear = 365 * kDay;

void Record(const char* op, nlohmann::json result) {
    if (Trace::Enabled()) {
        Trace::Emit("rating", {{"op", op}, {"result", std::move(result)}});
    }
}

// Unsorted times pass, since Load sorts them; one entry that is not a safe integer rejects the
// file.
bool ValidContent(const nlohmann::json& content) {
    if (content.value("format", 0) != kFormat) {
        return false;
    }
    const auto shown = content.find("shown");
    const auto finished = content.find("finished");
    return shown != content.end() && shown->is_array() && finished != content.end() && finished->is_boolean() &&
           std::all_of(shown->begin(), shown->end(), [](const nlohmann::json& t) {
               return IsSafeInteger(t);
           });
}

const char* AnswerName(RatingAnswer answer) {
    switch (answer) {
    case RatingAnswer::Rate:
        return "rate";
    case RatingAnswer::NoThanks:
        return "noThanks";
    case RatingAnswer::Later:
        return "later";
    }
    return "later";
}

} // namespace

std::optional<RatingMode> RatingPrompt::ParseMode(std::string_view text) {
    if (text == "allow") {
        return RatingMode::Allow;
    }
    if (text == "deny") {
        return RatingMode::Deny;
    }
    return std::nullopt;
}

RatingPrompt::RatingPrompt() : RatingPrompt({}, RatingMode::Rule) {}

RatingPrompt::RatingPrompt(std::filesystem::path folder, RatingMode mode, PrefsFileSystem& fs, WallClock clock)
    : _file("Rating prompt", std::move(folder), kFileName, fs), _mode(mode), _clock(std::move(clock)) {
    Load();
}

PrefsFileSystem& RatingPrompt::DefaultFileSystem() { return PlayerPrefs::DefaultFileSystem(); }

bool RatingPrompt::RuleAllows(int64_t now) const {
    if (_finished) {
        return false;
    }
    // A show dated in the future (the clock was set back) counts as recent.
    const auto recent = std::count_if(_shownAt.begin(), _shownAt.end(), [&](int64_t t) { return now - t < kYear; });
    // With shows on days 0, 40 and 80 this refuses until day 365, when the first is a full year
    // old and no longer counts.
    if (recent >= kMaxShowsPerYear) {
        return false;
    }
    // Relies on the previous show being last in _shownAt. Exactly 30 days, 2,592,000 s, is enough.
    return _shownAt.empty() || now - _shownAt.back() >= kMinDaysBetweenShows * kDay;
}

bool RatingPrompt::MayShowNow() {
    bool may = false;
    // An open prompt gives false in every mode, Allow included.
    if (!_open) {
        switch (_mode) {
        case RatingMode::Allow:
            may = true;
            break;
        case RatingMode::Deny:
            may = false;
            break;
        case RatingMode::Rule:
            may = RuleAllows(_clock());
            break;
        }
    }
    Record("query", may);
    return may;
}

void RatingPrompt::Show() {
    if (_open) {
        return;
    }
    _open = true;
    const int64_t now = _clock();
    _shownAt.push_back(now);
    // Drops just the times RuleAllows would not count, so the rule's outcome is unchanged; the new
    // one stays, being 0 s old.
    std::erase_if(_shownAt, [&](int64_t t) { return now - t >= kYear; });
    Record("show", "shown");
    // Saved before an answer comes, so a show counts even if the game ends with the prompt open.
    Save();
}

void RatingPrompt::Answer(RatingAnswer answer) {
    if (!_open) {
        return;
    }
    _open = false;
    Record("answer", AnswerName(answer));
    // Later needs no save: Show has already stored the time that starts the 30-day wait.
    if (answer != RatingAnswer::Later) {
        _finished = true;
        Save();
    }
}

void RatingPrompt::Load() {
    const std::optional<nlohmann::json> content = _file.Load(ValidContent);
    if (!content) {
        return;
    }
    _finished = content->at("finished").get<bool>();
    for (const nlohmann::json& t : content->at("shown")) {
        _shownAt.push_back(t.get<int64_t>());
    }
    std::sort(_shownAt.begin(), _shownAt.end());
}

void RatingPrompt::Save() { _file.Save({{"format", kFormat}, {"shown", _shownAt}, {"finished", _finished}}); }

} // namespace bl::services
