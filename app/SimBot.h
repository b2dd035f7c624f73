#pragma once
// The `perfect` bot of `bottleline sim`: in every frame of play it looks along each action's ray, as
// the action itself would, and presses the matching action for a bottle the first time that bottle is
// the first collider met; bottles its modifiers let pass are left alone, and it never presses while the
// actions are blocked. Skips count over the whole run.

#include "app/SimOptions.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace bl {
class GameObject;
}

namespace bl::app {

class SimBot {
public:
    /// `press` presses an action the way the player would ("wine" or "water").
    SimBot(BotOptions options, std::function<void(const std::string& action)> press);

    /// Looks at the bar and presses what is due; call once per frame, before the frame runs.
    void Step();

private:
    struct Seen {
        std::weak_ptr<const void> life;
        bool skipped = false;
        bool pressed = false;
    };
    // The bot's record of a bottle, made the first time it is seen on a ray.
    Seen& Record(const GameObject& bottle, bool wine);
    // Presses `action` for the bottle unless it is let pass or was pressed for already.
    void Consider(const GameObject& bottle, bool wine, const char* action);

    BotOptions _options;
    std::function<void(const std::string&)> _press;
    std::map<const GameObject*, Seen> _seen;
    int _winesSeen = 0;
    int _watersSeen = 0;
};

} // namespace bl::app
