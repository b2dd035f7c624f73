#pragma once
// Every sprite of the game's canvases, painted by our own code once per process on first use and kept
// until it exits, looked up by name:
//
//     image.SetSprite(art::Sprites().Get("wineActionButton"));
//
// Names: wineActionButton, waterActionButton (a bottle to drink on a dark wine-red disc; a round
// bottle bursting on a light blue disc: they differ in outline and in lightness, not only in hue),
// pauseButton, switchOn, switchOff, button (a white plank for tinted buttons, 9-sliced), panel (a
// framed parchment, 9-sliced), paper, shine, rankBottle, rankBottleBG, volmScore, volmFailed,
// bookCover (the logbook's binding, 9-sliced), bookPage, bookPageDecoration0 .. bookPageDecoration7
// (for a logbook page's children by position: 0 to 3 the rank's bottles, 4 the top rank's medal, 5 a
// padlock, 6 the logbook's stamp, 7 "new"), privacyPanel, howToPanel, endBackground, endTrophy. Main
// thread only.

#include "engine/ui/Sprite.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bl::content::art {

class SpriteLibrary {
public:
    /// The sprite of that name; nullptr, with a log line, if there is none.
    std::shared_ptr<const Sprite> Get(std::string_view name) const;
    /// Every sprite, in the order painted.
    const std::vector<std::shared_ptr<const Sprite>>& All() const { return _sprites; }

private:
    friend const SpriteLibrary& Sprites();
    SpriteLibrary();
    std::vector<std::shared_ptr<const Sprite>> _sprites;
};

const SpriteLibrary& Sprites();

} // namespace bl::content::art
