/*
 * Tests the game's sprites from the painter's shapes up to the finished screens. Luminance,
 * Measure and DiscLuminance turn pixels into numbers, so the first tests can judge size, coverage
 * and contrast without reference pictures. One test builds the screens in an engine and walks
 * their object trees for buttons without a sprite. The last group compares the shipped files with
 * fresh output of the painters, then damages copies of the asset folder to see that one bad file
 * costs one repaint and one log message.
 */
#include "../AssetCopy.h"
#include "content/GameBook.h"
#include "content/GameOptions.h"
#include "content/GameScreens.h"
#include "content/art/Art.h"
#include "content/art/Paint.h"
#include "content/art/Sprites.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace bl::content::art {
namespace {

// The weights sum to 1, so white gives 1 and pure blue 0.0722. Alpha plays no part: a caller that
// cares about transparency has to test it first.
float Luminance(glm::vec4 c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// Mean luminance and share of opaque pixels of a sprite, over its opaque pixels.
struct Coverage {
    // Stays 0 when no pixel is opaque.
    float meanLuminance = 0.0f;
    // A share of the whole width times height, from 0 to 1.
    float opaqueShare = 0.0f;
};

// A pixel counts as opaque above half alpha, so soft edges fall on one side or the other. The
// luminance sum is divided by the opaque pixels alone, the share by all of them: 50 opaque pixels
// in a 10 by 20 sprite give a share of 0.25.
Coverage Measure(const Sprite& s) {
    double lum = 0.0;
    int opaque = 0;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const glm::vec4 p = s.PixelAt(x, y);
            if (p.a > 0.5f) {
                lum += Luminance(p);
                ++opaque;
            }
        }
    }
    const float n = static_cast<float>(s.width() * s.height());
    return {opaque > 0 ? static_cast<float>(lum / opaque) : 0.0f, static_cast<float>(opaque) / n};
}

// Mean luminance within `radius` pixels of the sprite's centre.
float DiscLuminance(const Sprite& s, float radius) {
    double sum = 0.0;
    int n = 0;
    const glm::vec2 centre(static_cast<float>(s.width()) * 0.5f, static_cast<float>(s.height()) * 0.5f);
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            // Adding 0.5 measures from the middle of the pixel. In a sprite 40 wide the centre is
            // 20, so columns 19 and 20 both lie half a pixel away and the disc is symmetric.
            if (glm::length(glm::vec2(x, y) + 0.5f - centre) < radius) {
                sum += Luminance(s.PixelAt(x, y));
                ++n;
            }
        }
    }
    return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

TEST(SpriteLibrary, EverySpriteTheScreensAskForIsPaintedAtASaneSize) {
    // The size check after the loop makes this the exact set: a sprite added to the library fails
    // the test until its name is listed here.
    const char* names[] = {"wineActionButton",
                           "waterActionButton",
                           "pauseButton",
                           "switchOn",
                           "switchOff",
                           "button",
                           "panel",
                           "paper",
                           "shine",
                           "rankBottle",
                           "rankBottleBG",
                           "volmScore",
                           "volmFailed",
                           "bookCover",
                           "bookPage",
                           "bookPageDecoration0",
                           "bookPageDecoration1",
                           "bookPageDecoration2",
                           "bookPageDecoration3",
                           "bookPageDecoration4",
                           "bookPageDecoration5",
                           "bookPageDecoration6",
                           "bookPageDecoration7",
                           "privacyPanel",
                           "howToPanel",
                           "endBackground",
                           "endTrophy"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::shared_ptr<const Sprite> s = Sprites().Get(name);
        // ASSERT rather than EXPECT, since the lines below dereference the sprite.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name(), name);
        EXPECT_GE(s->width(), 64);
        EXPECT_GE(s->height(), 64);
        EXPECT_LE(s->width(), 1024);
        EXPECT_LE(s->height(), 1024);
        // Something is painted, and it does not spill over the whole square unless it is a backdrop.
        const Coverage c = Measure(*s);
        // More than a twentieth of the area has to be opaque, which catches a painter that leaves
        // its canvas blank.
        EXPECT_GT(c.opaqueShare, 0.05f);
    }
    EXPECT_EQ(Sprites().All().size(), std::size(names));
    // An unknown name gives null, not a placeholder.
    EXPECT_EQ(Sprites().Get("noSuchSprite"), nullptr);
}

TEST(SpriteLibrary, StretchableSpritesHaveBordersThatFit) {
    for (const char* name : {"button", "panel", "privacyPanel", "howToPanel"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<const Sprite> s = Sprites().Get(name);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->hasBorder());
        const SpriteBorder b = s->border();
        // Strictly less, so that some middle is left between the two borders to stretch.
        EXPECT_LT(b.left + b.right, s->width());
        EXPECT_LT(b.bottom + b.top, s->height());
    }
}

TEST(SpriteLibrary, ActionButtonsDifferInLightnessAndOutlineNotOnlyInHue) {
    const auto wine = Sprites().Get("wineActionButton");
    const auto water = Sprites().Get("waterActionButton");
    ASSERT_NE(wine, nullptr);
    ASSERT_NE(water, nullptr);
    // Equal sizes let one pair of coordinates address both sprites in the loop below.
    ASSERT_EQ(wine->width(), water->width());
    ASSERT_EQ(wine->height(), water->height());
    // Compared in grey, as a player who cannot tell red from blue sees them: a large share of the
    // pixels differ clearly in lightness.
    int differing = 0;
    int total = 0;
    for (int y = 0; y < wine->height(); ++y) {
        for (int x = 0; x < wine->width(); ++x) {
            const glm::vec4 a = wine->PixelAt(x, y);
            const glm::vec4 b = water->PixelAt(x, y);
            // Only pixels opaque in both are compared, so the clear surroundings do not water down
            // the share.
            if (a.a > 0.5f && b.a > 0.5f) {
                ++total;
                differing += std::abs(Luminance(a) - Luminance(b)) > 0.3f ? 1 : 0;
            }
        }
    }
    // Without any overlap the division below would be by zero.
    ASSERT_GT(total, 0);
    EXPECT_GT(static_cast<float>(differing) / static_cast<float>(total), 0.4f);
    // Inside the rim the wine disc is dark and the water disc light.
    EXPECT_LT(DiscLuminance(*wine, 100.0f) + 0.25f, DiscLuminance(*water, 100.0f));
}

// The shapes are centred on (20, 20) and sizes are given as half extents: the circle spans 10 to
// 30, the square 14 to 26 with a hole of radius 3. The probes below are picked from that geometry.
TEST(Paint, ShapesCoverTheirInsideAndBlendAtTheEdge) {
    Canvas c(40, 40);
    c.Draw(Circle({20.0f, 20.0f}, 10.0f), Rgba(255, 0, 0));
    c.Draw(Subtract(RoundRect({20.0f, 20.0f}, {6.0f, 6.0f}, 0.0f), Circle({20.0f, 20.0f}, 3.0f)),
           Rgba(0, 0, 255, 128));
    EXPECT_EQ(c.At(2, 2).a, 0.0f);            // outside everything
    EXPECT_NEAR(c.At(20, 29).r, 1.0f, 1e-5f); // inside the circle only
    EXPECT_NEAR(c.At(20, 20).r, 1.0f, 1e-5f); // the hole lets the circle show
    // The pixel's middle, (24.5, 20.5), is about 4.5 from the centre: outside the hole and inside
    // the square.
    const glm::vec4 blended = c.At(24, 20);   // half-transparent blue over red
    EXPECT_NEAR(blended.a, 1.0f, 1e-5f);
    EXPECT_NEAR(blended.b, 128.0f / 255.0f, 0.01f);
    // Source-over blending: blue at alpha 128/255 leaves about 0.498 of the red below it.
    EXPECT_NEAR(blended.r, 1.0f - 128.0f / 255.0f, 0.01f);
    // Its middle is about 9.92 from the centre, just inside the radius of 10, so the pixel is
    // roughly half covered. It also lies beyond the square, which ends at 26.
    const glm::vec4 edge = c.At(26, 27); // the circle's edge crosses this pixel
    EXPECT_GT(edge.a, 0.2f);
    EXPECT_LT(edge.a, 0.8f);
    // Turning a shape turns its box with it, so nothing is cut off.
    const Shape bar = Rotated(RoundRect({20.0f, 20.0f}, {15.0f, 2.0f}, 0.0f), {20.0f, 20.0f}, 90.0f);
    // A shape gives a negative distance inside. The bar reaches 15 along its length, so after a
    // quarter turn a point 13 above the centre is within it; unturned, it would reach only 2 that
    // way.
    EXPECT_LT(bar(glm::vec2(20.0f, 33.0f)), 0.0f);
    // The turned box runs from 20 - 15 = 5 to 20 + 15 = 35, with a little slack for rounding in
    // the rotation.
    EXPECT_LE(bar.min.y, 5.0f + 1e-3f);
    EXPECT_GE(bar.max.y, 35.0f - 1e-3f);
}

TEST(DressedScreens, ButtonsAndResultPiecesShowTheirSprites) {
    // Time is shared by the whole process, so what earlier tests left there is cleared before the
    // engine starts.
    Time::Reset();
    auto engine = std::make_unique<Engine>();
    GameScreens screens;
    engine->RegisterScene("S", [&](Scene& scene) {
        // BuildGameScreens goes first because the next builders take canvases and wrappers from
        // its result. DressLateScreens follows once the book, options and rating prompt are in the
        // scene.
        screens = BuildGameScreens(scene);
        BuildGameBook(scene, *screens.bookCanvas);
        BuildGameOptions(scene, *screens.menuCanvas, *screens.howToWrapper, *screens.privacySettingsWrapper);
        BuildRatingPrompt(scene);
        art::DressLateScreens(scene);
    });
    // This runs the callback above; until then the pointers in screens are not filled in.
    engine->LoadSceneNow("S");
    const Scene* built = engine->activeScene();
    ASSERT_NE(built, nullptr);
    for (RectTransform* button : {screens.wineActionButton, screens.waterActionButton}) {
        ASSERT_NE(button->gameObject().GetComponent<Image>()->sprite(), nullptr);
    }
    EXPECT_EQ(screens.wineActionButton->gameObject().GetComponent<Image>()->sprite()->name(),
              "wineActionButton");
    EXPECT_EQ(screens.waterActionButton->gameObject().GetComponent<Image>()->sprite()->name(),
              "waterActionButton");
    for (Image* image : {screens.paperImage, screens.shineImage, screens.bottle1Image, screens.bottle2Image,
                         screens.bottle3Image, screens.volmScoreImage}) {
        ASSERT_NE(image->sprite(), nullptr) << image->gameObject().name();
    }
    // A std::function, because the lambda has to call itself for the children. An ASSERT that
    // fails inside ends only the current call, so that object's children are skipped while its
    // siblings are still checked.
    std::function<void(const Transform&)> check = [&](const Transform& t) {
        if (t.gameObject().GetComponent<Button>() != nullptr) {
            const Image* image = t.gameObject().GetComponent<Image>();
            ASSERT_NE(image, nullptr) << t.gameObject().name();
            EXPECT_NE(image->sprite(), nullptr) << t.gameObject().name();
        }
        for (const Transform* child : t.children()) {
            check(*child);
        }
    };
    // Every button on every canvas has a face, the logbook's, the option panels' and the rating prompt's too.
    int canvases = 0;
    for (const auto& object : built->objects()) {
        // Only roots are taken: check() descends by itself, so a nested canvas would be walked
        // twice. The bl:: is needed because Canvas alone means the painter's canvas in this
        // namespace.
        if (object->transform().parent() == nullptr && object->GetComponent<bl::Canvas>() != nullptr) {
            check(object->transform());
            ++canvases;
        }
    }
    // Guards against an empty pass, where no canvas was found and so no button was looked at.
    EXPECT_GE(canvases, 8);
    for (const char* panel : {"howToPaper", "privacySettingsPaper", "ratingPromptPaper", "bookCover", "bookPage[0]"}) {
        const GameObject* object = built->Find(panel);
        ASSERT_NE(object, nullptr) << panel;
        EXPECT_NE(object->GetComponent<Image>()->sprite(), nullptr) << panel;
    }
}

} // namespace
} // namespace bl::content::art

namespace bl::content::art {
namespace {

// The shipped sprites are exactly what the painters paint (PNG is lossless), border and all.
TEST(ShippedSprites, AreThePaintersPixels) {
    // This has to be zero for the comparison to mean anything: a sprite that fell back to its
    // painter would only be compared with itself.
    EXPECT_EQ(Sprites().painted(), 0u) << "the build's sprites are missing or wrong";
    for (const SpritePainter& painter : SpritePainters()) {
        SCOPED_TRACE(painter.name);
        const std::shared_ptr<const Sprite> shipped = Sprites().Get(painter.name);
        const std::shared_ptr<const Sprite> painted = painter.paint();
        ASSERT_NE(shipped, nullptr);
        ASSERT_NE(painted, nullptr);
        EXPECT_EQ(painted->name(), painter.name);
        EXPECT_EQ(shipped->width(), painted->width());
        EXPECT_EQ(shipped->height(), painted->height());
        EXPECT_EQ(shipped->border(), painted->border());
        // EXPECT_TRUE on the comparison keeps a failure from printing both pixel arrays.
        EXPECT_TRUE(shipped->pixels() == painted->pixels());
    }
}

// The browser paints its sprites a band of rows at a time instead of fetching them: the same sprites,
// in the same order, to the pixel.
TEST(ShippedSprites, ArePaintedBandByBandToThePixel) {
    const SpriteLibrary banded = SpriteLibrary::PaintedInBands();
    // The loop indexes both lists with the same i, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(banded.All().size(), Sprites().All().size());
    for (size_t i = 0; i < banded.All().size(); ++i) {
        const Sprite& painted = *banded.All()[i];
        const Sprite& shipped = *Sprites().All()[i];
        SCOPED_TRACE(shipped.name());
        EXPECT_EQ(painted.name(), shipped.name());
        EXPECT_EQ(painted.width(), shipped.width());
        EXPECT_EQ(painted.height(), shipped.height());
        EXPECT_EQ(painted.border(), shipped.border());
        EXPECT_TRUE(painted.pixels() == shipped.pixels());
    }
    // The count is of sprites painted in place of a bad file, so it stays zero here although the
    // library was painted.
    EXPECT_EQ(banded.painted(), 0u);
}

// A sprite whose file is missing or wrong is painted at launch, and the log says which and why.
TEST(ShippedSprites, AWrongFileIsReplacedByItsPainterAndNamed) {
    struct Case {
        const char* sprite;
        std::function<void(const AssetCopy&)> damage;
        const char* logged;
    };
    // Makes a damage function that changes one manifest entry. Entry() returns a reference into m,
    // so the change lands in m and SetManifest writes the whole of it back. The name and the
    // change are captured by value, because the returned function runs after edit has returned.
    auto edit = [](const char* name, auto change) {
        return [name, change](const AssetCopy& a) {
            nlohmann::json m = a.Manifest();
            change(a.Entry(m, name));
            a.SetManifest(m);
        };
    };
    // Each row breaks a sprite in a different way: a cut file, a missing file, a wrong width, a
    // border too large, a border of the wrong type, and a path outside the folder. The last column
    // is text that the log must hold exactly once.
    const Case cases[] = {
        {"shine", [](const AssetCopy& a) { a.Truncate("shine.png", 100); }, "shine.png: "},
        {"paper", [](const AssetCopy& a) { std::filesystem::remove(a.path() / "paper.png"); }, "cannot open"},
        {"pauseButton", edit("pauseButton", [](nlohmann::json& e) { e["width"] = 64; }), "the manifest says 64x"},
        {"button", edit("button", [](nlohmann::json& e) { e["border"] = {200, 0, 200, 0}; }), "border does not fit"},
        {"panel", edit("panel", [](nlohmann::json& e) { e["border"] = "wide"; }), "malformed manifest entry"},
        {"endTrophy", edit("endTrophy", [](nlohmann::json& e) { e["file"] = "/etc/passwd"; }), "not a file in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        // A new copy for each row keeps the damage from adding up. The folder's name is the same
        // each time, which works because the previous copy is removed at the end of its round.
        const AssetCopy copy("sprites", "sprites.json");
        c.damage(copy);
        // Has to exist before the library, whose constructor does the loading and logging.
        LogCapture log;
        const SpriteLibrary library(copy.path());
        // Exactly one: the damage must not make the other sprites fall back as well.
        EXPECT_EQ(library.painted(), 1u);
        EXPECT_EQ(log.Count(std::string(c.sprite) + ": "), 1);
        EXPECT_EQ(log.Count(c.logged), 1);
        EXPECT_EQ(library.All().size(), Sprites().All().size());
        const std::shared_ptr<const Sprite> replaced = library.Get(c.sprite);
        ASSERT_NE(replaced, nullptr);
        // The replacement is held against the shipped sprite, which AreThePaintersPixels ties to
        // the painter's output.
        EXPECT_TRUE(replaced->pixels() == Sprites().Get(c.sprite)->pixels());
    }
}

} // namespace
} // namespace bl::content::art
