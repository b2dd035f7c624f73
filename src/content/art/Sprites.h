#pragma once
// Every sprite of the game's canvases, painted by our own code (SpritePainters) when the game is built,
// loaded once per process on first use from the PNGs the build made (GeneratedAssets.h) and kept until it
// exits, looked up by name:
//
//     image.SetSprite(art::Sprites().Get("wineActionButton"));
//
// Names: wineActionButton, waterActionButton (a bottle to drink on a dark wine-red disc; a round
// bottle bursting on a light blue disc: they differ in outline and in lightness, not only in hue),
// pauseButton, switchOn, switchOff, button (a white plank for tinted buttons, 9-sliced), panel (a
// framed parchment, 9-sliced), paper, shine, rankBottle, rankBottleBG, volmScore, volmFailed,
// bookCover (the logbook's binding, 9-sliced), bookPage, bookPageDecoration0 .. bookPageDecoration7
// (for a logbook page's children by position: 0 to 3 the rank's bottles, 4 the top rank's medal, 5 a
// padlock, 6 the logbook's stamp, 7 "new"), privacyPanel, howToPanel, endBackground, endTrophy. A sprite
// whose file is missing or wrong is painted instead, with a log line. Main thread only.

#include "engine/ui/Sprite.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bl::content::art {

/// One sprite's painter and the name of the sprite it paints.
struct SpritePainter {
    std::string name;
    std::function<std::shared_ptr<Sprite>()> paint;
};
/// Every painter, in the library's order. Any thread.
std::vector<SpritePainter> SpritePainters();

class SpriteLibrary {
public:
    /// A library loaded from `folder` (where sprites.json lies).
    explicit SpriteLibrary(const std::filesystem::path& folder);
    /// Goes on loading the process's library (Sprites()) for about `budgetSeconds` of work, at least one
    /// sprite; true once it is loaded. A start scene calls it at each frame, so that the first scene that
    /// draws sprites does not decode them all in one frame. Main thread only.
    static bool LoadSome(double budgetSeconds);
    /// For a build that ships no sprite files (the browser's, where painting them costs less than fetching
    /// them): the process's library paints every sprite, a band of rows at a time (a few milliseconds of
    /// work each, so LoadSome keeps to its budget), instead of reading the asset folder. The pixels are
    /// those of the files the build would make. Call before the library is first used.
    static void PaintEverySprite();
    static bool PaintsEverySprite();
    /// A library painted the way PaintEverySprite has the process's painted, band by band.
    static SpriteLibrary PaintedInBands();

    /// The sprite of that name; nullptr, with a log line, if there is none.
    std::shared_ptr<const Sprite> Get(std::string_view name) const;
    /// Every sprite, in the order painted.
    const std::vector<std::shared_ptr<const Sprite>>& All() const { return _sprites; }
    /// How many sprites had to be painted because their file was missing or wrong.
    size_t painted() const { return _painted; }

private:
    class Loader;
    friend const SpriteLibrary& Sprites();
    SpriteLibrary() = default;
    /// The process's library and the loader that fills it.
    static Loader& Process(SpriteLibrary*& library);

    std::vector<std::shared_ptr<const Sprite>> _sprites;
    size_t _painted = 0;
};

/// The process's library, loaded from the asset folder's sprites (whatever SpriteLibrary::LoadSome has
/// not loaded yet is loaded now). Main thread only.
const SpriteLibrary& Sprites();

} // namespace bl::content::art
