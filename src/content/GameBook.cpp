/*
 * Lays out the logbook as scene objects: a desk, a fitted layout with the cover, the book and its
 * close button, and a camera that starts inactive. BuildGameBook runs BuildPage for each index
 * from 0 up, and each run appends the page's percent text, rank text and decorations holder to the
 * GameBook, so one index finds the same page in all three lists. The faces go to the BookView in
 * that order too. Pages start blank, with 0 percent, no rank and hidden decorations, for the
 * holder of the returned pointers to fill in.
 */
#include "content/GameBook.h"

#include "content/UIBuild.h"
#include "content/art/Sprites.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/BookView.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

#include <memory>
#include <string>

namespace bl::content {
namespace {

// Shared by the desk image and the logbook camera's background, so the two blend where they meet.
constexpr glm::vec4 kDesk{0.18f, 0.11f, 0.07f, 1.0f};
constexpr glm::vec4 kSpineShade{0.45f, 0.35f, 0.2f, 0.18f};
constexpr glm::vec4 kInk{0.22f, 0.14f, 0.08f, 1.0f};
constexpr glm::vec4 kWine{0.55f, 0.08f, 0.16f, 1.0f};
constexpr glm::vec4 kWood{0.45f, 0.26f, 0.12f, 1.0f};
constexpr glm::vec4 kNew{0.12f, 0.45f, 0.3f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// An element at a fraction of its parent (`anchor`), offset and sized in pixels.
Place At(glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) { return Place{anchor, anchor, {0.5f, 0.5f}, offset, size}; }

Image& Decoration(Scene& scene, const std::string& name, Transform& parent, const Place& place, glm::vec4 color,
                  const std::shared_ptr<const Sprite>& sprite) {
    Image& image = MakeImage(scene, name, parent, place, color);
    image.SetSprite(sprite);
    image.SetPreserveAspect(true);
    // A decoration is no control, so it must not catch presses meant for what lies under it.
    image.SetRaycastTarget(false);
    // Inactive from the start: a decoration shows only once its object is activated.
    image.gameObject().SetActive(false);
    return image;
}

// The decorations of one page, by position: 0 a row of three empty places and 1 to 3 the bottles that
// fill them, so that a rank shows as many bottles here as on the result paper (one for tipsy, two for
// hammered, three for wasted); 4 the captain's medal for a perfect level, 5 a padlock (no page shows
// it), 6 the logbook's stamp on a played page, 7 the burst of a level not yet played.
void BuildDecorations(Scene& scene, Transform& page, const std::string& name) {
    const art::SpriteLibrary& sprites = art::Sprites();
    auto sprite = [&sprites](int position) { return sprites.Get("bookPageDecoration" + std::to_string(position)); };
    // Positions 0 to 5 and 7 share this anchor and so lie over one another; only the bottles 1 to
    // 3 are meant to be shown together with the row.
    const glm::vec2 row{0.5f, 0.34f};
    Decoration(scene, name + "/0", page, At(row, {0.0f, 0.0f}, {296.0f, 160.0f}), kWhite, sprite(0));
    // Three bottles 96 px wide at a step of 100 px reach from -148 to 148, which is exactly the
    // 296 px width of the row of empty places.
    const float xs[] = {-100.0f, 0.0f, 100.0f};
    for (int i = 1; i < 4; ++i) {
        Decoration(scene, name + "/" + std::to_string(i), page, At(row, {xs[i - 1], 0.0f}, {96.0f, 160.0f}), kWhite,
                   sprite(i));
    }
    Decoration(scene, name + "/4", page, At(row, {0.0f, 0.0f}, {190.0f, 190.0f}), kWhite, sprite(4));
    Decoration(scene, name + "/5", page, At(row, {0.0f, 0.0f}, {128.0f, 160.0f}), kWhite, sprite(5));
    Image& stamp = Decoration(scene, name + "/6", page, At({0.82f, 0.86f}, {0.0f, 0.0f}, {150.0f, 150.0f}), kWhite,
                              sprite(6));
    stamp.transform().SetLocalEulerAngles({0.0f, 0.0f, -14.0f});
    Image& badge = Decoration(scene, name + "/7", page, At(row, {0.0f, 20.0f}, {170.0f, 170.0f}), kWhite, sprite(7));
    // The label is a child of the burst, so activating or hiding decoration 7 takes the label with
    // it.
    MakeText(scene, name + "/7/label", badge.transform(), Corner({0.5f, 0.0f}, {0.0f, -50.0f}, {300.0f, 56.0f}), "NEW!",
             44, TextAnchor::MiddleCenter)
        .SetColor(kNew);
}

// Builds the page for the zero-based `index` and appends its parts to `book`. Calls must come in
// index order without gaps, because the lists are filled with push_back and not by index.
GameObject& BuildPage(Scene& scene, Transform& parent, int index, GameBook& book) {
    const std::string i = "[" + std::to_string(index) + "]";
    Image& paper = MakeImage(scene, "bookPage" + i, parent, Stretched(), kWhite);
    paper.SetSprite(art::Sprites().Get("bookPage"));
    GameObject& face = paper.gameObject();
    Transform& page = face.transform();
    // The fold darkens the paper along the spine: the right edge of a left page, the left edge of a right one.
    const bool left = index % 2 == 0;
    // Index 0 is a left page, so the strip is anchored from {1, 0} to {1, 1} with its pivot on the
    // right edge: 60 px wide, reaching inward, and as high as the page because its own height adds
    // 0.
    const glm::vec2 spine{left ? 1.0f : 0.0f, 0.0f};
    MakeImage(scene, "bookPageSpine" + i, page, Place{spine, {spine.x, 1.0f}, {spine.x, 0.5f}, {0.0f, 0.0f}, {60.0f, 0.0f}},
              kSpineShade)
        .SetRaycastTarget(false);

    Text& level =
        MakeText(scene, "bookPageLevelText" + i, page, At({0.5f, 0.88f}, {0.0f, 0.0f}, {600.0f, 90.0f}), "",
                 64, TextAnchor::MiddleCenter);
    level.SetColor(kInk);
    // Indexes count from 0 and levels from 1, so index 0 reads LEVEL 1.
    level.SetLocalized([index] { return lang::Format(lang::Tr("LEVEL %s"), {lang::Number(index + 1)}); });
    Text& percent =
        MakeText(scene, "bookPagePercentTexts" + i, page, At({0.5f, 0.66f}, {0.0f, 0.0f}, {600.0f, 130.0f}),
                 "", 96, TextAnchor::MiddleCenter);
    percent.SetLocalized([] { return lang::Format(lang::Tr("%s%%"), {lang::Number(0)}); });
    percent.SetColor(kInk);
    Text& rank = MakeText(scene, "bookPageScoreTexts" + i, page, At({0.5f, 0.54f}, {0.0f, 0.0f}, {700.0f, 80.0f}), "",
                          54, TextAnchor::MiddleCenter);
    rank.SetColor(kWine);

    GameObject& decorations = MakeElement(scene, "bookPageObjecs" + i, page, Stretched());
    BuildDecorations(scene, decorations.transform(), decorations.name());

    Button& play = MakeButton(scene, "bookPagePlayButton" + i, page, At({0.5f, 0.13f}, {0.0f, 0.0f}, {300.0f, 100.0f}),
                              "PLAY", "", kWine);
    // The button gets no handler name because the handler needs the page's index. It is looked up
    // at the press and not here, so it may be registered after the book is built; the scene is
    // held by reference and must outlive the button.
    play.onClick.Add([&scene, index] {
        if (const Scene::Handler* handler = scene.FindHandler("BookPlayOrRestartButtonClicked")) {
            (*handler)(index);
        } else {
            Log::Warning("button: no handler 'BookPlayOrRestartButtonClicked'");
        }
    });

    book.bookPagePercentTexts.push_back(&percent);
    book.bookPageScoreTexts.push_back(&rank);
    book.bookPageObjecs.push_back(&decorations);
    return face;
}

} // namespace

GameBook BuildGameBook(Scene& scene, GameObject& bookCanvas) {
    GameBook book;
    Transform& canvas = bookCanvas.transform();

    // The desk hangs on the canvas itself and not on the fitted layout, so it also fills what the
    // layout leaves free on screens of another shape.
    MakeImage(scene, "bookDesk", canvas, Stretched(), kDesk);
    // The book, its close button and the hint are laid out for a 1920 x 1080 screen and fitted to the real one.
    Transform& layout = MakeFittedLayout(scene, "bookLayout", canvas).transform();
    // Cover and book share these fractions of the layout, about 1613 by 799 px at 1920 x 1080. The
    // cover's extra size of 64 px makes it stand out 32 px beyond the pages on each side.
    const glm::vec2 low{0.08f, 0.1f};
    const glm::vec2 high{0.92f, 0.84f};
    Image& cover = MakeImage(scene, "bookCover", layout, Place{low, high, {0.5f, 0.5f}, {0.0f, 0.0f}, {64.0f, 64.0f}},
                             kWhite);
    cover.SetSprite(art::Sprites().Get("bookCover"));
    cover.SetType(ImageType::Sliced);
    GameObject& bookObject = MakeElement(scene, "bookController", layout, Place{low, high, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}});
    book.bookController = &bookObject.AddComponent<BookView>();

    std::vector<GameObject*> faces;
    for (int index = 0; index < kBookPageCount; ++index) {
        faces.push_back(&BuildPage(scene, bookObject.transform(), index, book));
    }
    // Handed over only when all faces exist; even indexes must land on the left, since BuildPage
    // has already put their spine shade on the right edge.
    book.bookController->SetPages(faces);

    MakeButton(scene, "bookCloseButton", layout, Corner({1.0f, 1.0f}, {-40.0f, -24.0f}, {260.0f, 100.0f}), "CLOSE",
               "BookCloseButtonClicked", kWood);
    MakeText(scene, "bookHintText", layout, Corner({0.5f, 0.0f}, {0.0f, 22.0f}, {1700.0f, 60.0f}),
             "SWIPE, TAP A PAGE'S OUTER EDGE OR USE THE ARROW KEYS TO TURN THE PAGES", 32, TextAnchor::MiddleCenter)
        .SetColor({0.96f, 0.91f, 0.78f, 0.8f});

    GameObject& cameraObject = scene.CreateObject("bookCamera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    camera.clearFlags = CameraClear::SolidColor;
    camera.backgroundColor = kDesk;
    // The camera starts inactive, so opening the logbook has to activate it through `bookCamera`.
    cameraObject.SetActive(false);
    book.bookCamera = &camera;
    return book;
}

} // namespace bl::content
