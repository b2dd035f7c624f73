/*
 * Checks a book that shows two faces at a time and turns its pages by folding a leaf at the spine.
 * The fixture builds the book, steps the engine in frames and reads back which faces are active
 * and where they lie on the screen. The tests set a paper and call UpdatePages to open the book
 * there, then start a turn by a direct call, a pointer or a key, and look at it part way and after
 * its 0.45 s.
 */
#include "UITestScene.h"

#include "engine/ui/BookView.h"
#include "engine/ui/CanvasElements.h"
#include "engine/ui/UIGeometry.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bl::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// A book of `faceCount` faces over (160, 140)–(1760, 940): each page is 800 × 800, the spine at x = 960.
class BookViewTest : public UITestScene {
public:
    // The faces start as 10 × 10 boxes at the origin, so the page sizes and positions measured
    // later come from the book's own layout. Another call makes a new canvas and points `book` at
    // the new book.
    void Build(int faceCount) {
        Canvas& canvas = MakeCanvas("bookCanvas", 50);
        GameObject& bookObject = MakeBox("book", canvas, 160, 140, 1600, 800);
        book = &bookObject.AddComponent<BookView>();
        std::vector<GameObject*> faces;
        for (int i = 0; i < faceCount; ++i) {
            GameObject& face = MakeBox("face" + std::to_string(i), canvas, 0, 0, 10, 10);
            face.AddComponent<Image>();
            faces.push_back(&face);
        }
        book->SetPages(faces);
    }

    GameObject& Face(int i) const { return *book->pages()[static_cast<size_t>(i)]; }

    // Lists the face indices in ascending order. A face under a hidden canvas counts as not shown,
    // since its parents must be active too.
    std::vector<int> ShownFaces() const {
        std::vector<int> shown;
        for (int i = 0; i < static_cast<int>(book->pages().size()); ++i) {
            if (Face(i).activeInHierarchy()) {
                shown.push_back(i);
            }
        }
        return shown;
    }

    // The face's rectangle on the screen, as the renderer sees it.
    Rect OnScreen(int i) const { return ScreenRect(Rt(Face(i))); }

    void KeyFrame(KeyCode key) {
        Input::BeginFrame();
        Input::PressKey(key);
        engine.Frame(kFrame);
        Input::ReleaseKey(key);
    }

    void RunSeconds(double seconds) {
        // Rounds up to whole frames: 0.1125 s gives 7 frames, not 6.75. The small tolerance keeps
        // rounding errors in the running sum from adding a frame when the time is already a whole
        // number of them.
        for (double t = 0.0; t < seconds - 1e-9; t += kFrame) {
            Frame();
        }
    }

    BookView* book = nullptr;
};

TEST_F(BookViewTest, EachPaperShowsItsTwoFacesSideBySide) {
    struct Case {
        int faces;
        int paperSet;
        int paperShown;
        std::vector<int> shown;
    };
    // Sixteen faces make 8 papers and five make 3, the half rounded up. A paper outside that range
    // is clamped, so 0 and -4 give 1, and 9 gives 8.
    const Case cases[] = {
        {16, 1, 1, {0, 1}},    {16, 3, 3, {4, 5}},  {16, 8, 8, {14, 15}},
        {16, 0, 1, {0, 1}},    {16, -4, 1, {0, 1}}, {16, 9, 8, {14, 15}},
        // An odd count leaves the last spread's right page empty.
        {5, 3, 3, {4}},        {5, 4, 3, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("faces " + std::to_string(c.faces) + ", paper " + std::to_string(c.paperSet));
        Build(c.faces);
        book->SetCurrentPaper(c.paperSet);
        book->UpdatePages();
        EXPECT_EQ(book->currentPaper(), c.paperShown);
        EXPECT_EQ(ShownFaces(), c.shown);
        // Papers count from 1 and faces from 0: paper 3 shows faces 2 * 3 - 2 = 4 and 5. With five
        // faces there is no face 5, so its rectangle is not checked.
        const int left = 2 * c.paperShown - 2;
        const Rect l = OnScreen(left);
        EXPECT_FLOAT_EQ(l.min.x, 160.0f);
        EXPECT_FLOAT_EQ(l.max().x, 960.0f);
        EXPECT_FLOAT_EQ(l.min.y, 140.0f);
        EXPECT_FLOAT_EQ(l.max().y, 940.0f);
        if (left + 1 < c.faces) {
            const Rect r = OnScreen(left + 1);
            EXPECT_FLOAT_EQ(r.min.x, 960.0f);
            EXPECT_FLOAT_EQ(r.max().x, 1760.0f);
        }
        book->transform().parent()->gameObject().SetActive(false);
    }
}

TEST_F(BookViewTest, SettingThePaperWaitsForUpdatePagesWhichRedrawsAtOnce) {
    Build(16);
    TraceRecorder records("book");
    book->SetCurrentPaper(5);
    EXPECT_EQ(ShownFaces(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(records.records.empty());

    // Mid-turn, UpdatePages drops the turn: no leaf is left folded and no animation follows.
    ASSERT_TRUE(book->TurnForward());
    RunSeconds(0.2);
    ASSERT_EQ(book->turning(), BookView::Turn::Forward);
    book->SetCurrentPaper(2);
    book->UpdatePages();
    EXPECT_EQ(book->turning(), BookView::Turn::None);
    EXPECT_EQ(ShownFaces(), (std::vector<int>{2, 3}));
    // Full width shows that the fold itself was undone, not just the turn's state.
    EXPECT_FLOAT_EQ(OnScreen(2).size.x, 800.0f);
    EXPECT_FLOAT_EQ(OnScreen(3).size.x, 800.0f);
    RunSeconds(1.0);
    EXPECT_EQ(book->currentPaper(), 2);
    EXPECT_EQ(ShownFaces(), (std::vector<int>{2, 3}));
    // The one record comes from UpdatePages. Setting the paper writes none, and the dropped turn
    // adds none.
    ASSERT_EQ(records.records.size(), 1u);
    EXPECT_EQ(records.records[0]["paper"], 2);
}

TEST_F(BookViewTest, AForwardTurnFoldsTheRightPageOverTheNextSpread) {
    Build(16);
    book->SetCurrentPaper(2);
    book->UpdatePages();
    // Started after the setup, since UpdatePages writes a record of its own that would be counted
    // below.
    TraceRecorder records("book");
    ASSERT_TRUE(book->TurnForward());
    // Beneath the leaf lies the next right page; the leaf's back waits folded at the spine.
    EXPECT_EQ(ShownFaces(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(OnScreen(3).size.x, 800.0f);
    EXPECT_FLOAT_EQ(OnScreen(4).size.x, 0.0f);

    // A quarter in, the front has folded part way towards the spine.
    RunSeconds(0.45 * 0.25);
    // Face 3 is the leaf's front. Its left edge stays on the spine while its right edge moves in.
    const Rect front = OnScreen(3);
    EXPECT_FLOAT_EQ(front.min.x, 960.0f);
    EXPECT_GT(front.size.x, 0.0f);
    EXPECT_LT(front.size.x, 800.0f);
    EXPECT_EQ(book->currentPaper(), 2);

    // The leaf draws over the page beneath it.
    std::vector<CanvasElement> elements;
    CollectCanvasElements(elements);
    // Gives a face's place in the back-to-front list, so a larger number is drawn on top. The list
    // is the one collected at the quarter mark, also for the check past half way.
    auto drawn = [&](int face) {
        return std::find_if(elements.begin(), elements.end(),
                            [&](const CanvasElement& e) { return &e.rectTransform->gameObject() == &Face(face); }) -
               elements.begin();
    };
    EXPECT_GT(drawn(3), drawn(5));

    // Past half way the back unfolds over the old left page, from the spine.
    RunSeconds(0.45 * 0.5);
    EXPECT_FLOAT_EQ(OnScreen(3).size.x, 0.0f);
    EXPECT_FLOAT_EQ(OnScreen(4).max().x, 960.0f);
    EXPECT_GT(OnScreen(4).size.x, 0.0f);
    EXPECT_GT(drawn(4), drawn(2));

    // The extra frame carries the turn past its 0.45 s end, where the paper number changes.
    RunSeconds(0.45 * 0.25 + kFrame);
    EXPECT_EQ(book->turning(), BookView::Turn::None);
    EXPECT_EQ(book->currentPaper(), 3);
    EXPECT_EQ(ShownFaces(), (std::vector<int>{4, 5}));
    EXPECT_FLOAT_EQ(OnScreen(4).min.x, 160.0f);
    EXPECT_FLOAT_EQ(OnScreen(5).max().x, 1760.0f);
    ASSERT_EQ(records.records.size(), 1u);
    EXPECT_EQ(records.records[0]["paper"], 3);
}

TEST_F(BookViewTest, ABackTurnFoldsTheLeftPageAndEndsOnThePreviousSpread) {
    Build(16);
    book->SetCurrentPaper(4);
    book->UpdatePages();
    ASSERT_TRUE(book->TurnBack());
    // Face 6 is the leaf's front and face 5 its back; face 4 is the next left page beneath, and 7
    // the old right page.
    EXPECT_EQ(ShownFaces(), (std::vector<int>{4, 5, 6, 7}));
    RunSeconds(0.45 * 0.75);
    EXPECT_FLOAT_EQ(OnScreen(6).size.x, 0.0f);
    EXPECT_FLOAT_EQ(OnScreen(5).min.x, 960.0f);
    EXPECT_GT(OnScreen(5).size.x, 0.0f);
    RunSeconds(0.45 * 0.25 + kFrame);
    EXPECT_EQ(book->currentPaper(), 3);
    EXPECT_EQ(ShownFaces(), (std::vector<int>{4, 5}));
}

TEST_F(BookViewTest, NoTurnPastEitherCover) {
    Build(16);
    EXPECT_FALSE(book->TurnBack());
    book->SetCurrentPaper(8);
    book->UpdatePages();
    EXPECT_FALSE(book->TurnForward());
    EXPECT_EQ(book->turning(), BookView::Turn::None);
    EXPECT_EQ(ShownFaces(), (std::vector<int>{14, 15}));
}

TEST_F(BookViewTest, ThePlayersInputTurnsThePages) {
    struct Case {
        const char* what;
        // Each inner list holds the events of one frame.
        std::vector<std::vector<PointerEvent>> frames;
        KeyCode key;
        int paperAfter;
    };
    // Open at paper 4; the book spans x 160–1760, y 140–940. A swipe needs 128 px (8 % of 1600).
    const Case cases[] = {
        {"swipe right to left", {{Down(1, 1500, 500)}, {Move(1, 1300, 520)}, {Up(1, 1200, 520)}}, KeyCode::None, 5},
        {"swipe left to right", {{Down(1, 500, 500)}, {Up(1, 700, 480)}}, KeyCode::None, 3},
        {"a swipe that starts on the left page still turns forward", {{Down(1, 600, 500)}, {Up(1, 400, 500)}},
         KeyCode::None, 5},
        {"too short a swipe", {{Down(1, 1200, 500)}, {Up(1, 1120, 500)}}, KeyCode::None, 4},
        {"mostly upwards", {{Down(1, 1200, 300)}, {Up(1, 1050, 700)}}, KeyCode::None, 4},
        {"tap on the right page's outer edge", {{Down(1, 1720, 500)}, {Up(1, 1722, 500)}}, KeyCode::None, 5},
        {"tap on the left page's outer edge", {{Down(1, 170, 800)}, {Up(1, 170, 800)}}, KeyCode::None, 3},
        {"tap in the middle of a page", {{Down(1, 1300, 500)}, {Up(1, 1300, 500)}}, KeyCode::None, 4},
                // The edge bands are 128 px wide (16 % of a page).
        {"tap just inside the right edge band", {{Down(1, 1635, 500)}, {Up(1, 1635, 500)}}, KeyCode::None, 5},
        {"tap just outside the right edge band", {{Down(1, 1625, 500)}, {Up(1, 1625, 500)}}, KeyCode::None, 4},
        {"tap just inside the left edge band", {{Down(1, 285, 500)}, {Up(1, 285, 500)}}, KeyCode::None, 3},
        {"tap outside the book", {{Down(1, 1800, 500)}, {Up(1, 1800, 500)}}, KeyCode::None, 4},
        {"swipe from outside the book", {{Down(1, 1850, 500)}, {Up(1, 1300, 500)}}, KeyCode::None, 4},
        {"swipe cancelled by the platform", {{Down(1, 1500, 500)}, {Cancel(1)}, {Up(1, 1200, 500)}}, KeyCode::None,
         4},
        {"a second finger does not take over", {{Down(1, 1300, 500), Down(2, 1500, 500)}, {Up(2, 1100, 500)}},
         KeyCode::None, 4},
        {"right arrow", {}, KeyCode::RightArrow, 5},
        {"left arrow", {}, KeyCode::LeftArrow, 3},
        {"d-pad right", {}, KeyCode::GamepadDpadRight, 5},
        {"d-pad left", {}, KeyCode::GamepadDpadLeft, 3},
        {"right shoulder", {}, KeyCode::GamepadRightShoulder, 5},
        {"left shoulder", {}, KeyCode::GamepadLeftShoulder, 3},
        {"another key", {}, KeyCode::Space, 4},
    };
    Build(16);
    // One book serves all the cases, so each starts by reopening paper 4. The right edge band
    // starts at 1760 - 128 = 1632, between the taps at 1635 and 1625, and the left one ends at 160
    // + 128 = 288. The upward drag covers 150 px sideways, enough for a swipe, but 400 px
    // vertically, so it does not count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book->SetCurrentPaper(4);
        book->UpdatePages();
        for (const auto& events : c.frames) {
            Input::BeginFrame();
            for (const PointerEvent& e : events) {
                Input::PushPointer(e);
            }
            engine.Frame(kFrame);
        }
        if (c.key != KeyCode::None) {
            KeyFrame(c.key);
        }
        // Longer than a turn, since currentPaper changes only when the turn is completed.
        RunSeconds(0.6);
        // A case can leave a finger down, as the second-finger one does with finger 1. Cancelling
        // both keeps it from reaching into the next case.
        Frame({Cancel(1), Cancel(2)});
        EXPECT_EQ(book->currentPaper(), c.paperAfter);
    }
}

TEST_F(BookViewTest, PressesUnderACanvasDrawnAboveTheBookDoNotTurnIt) {
    Build(16);
    book->SetCurrentPaper(4);
    book->UpdatePages();
    Canvas& fade = MakeCanvas("fadeCanvas", 0);
    // The cover's sort order of 0 is below the book's 50, so it is this setting that puts it in
    // front.
    fade.SetAboveAll(true);
    MakeBox("fadeImage", fade, 0, 0, 1920, 1080).AddComponent<Image>();
    Frame({Down(1, 1720, 500)});
    Frame({Up(1, 1720, 500)});
    Frame({Down(1, 1500, 500)});
    Frame({Up(1, 1200, 500)});
    RunSeconds(0.6);
    EXPECT_EQ(book->currentPaper(), 4);

    // Once the cover is gone, the same tap turns.
    fade.gameObject().SetActive(false);
    Frame({Down(1, 1720, 500)});
    Frame({Up(1, 1720, 500)});
    RunSeconds(0.6);
    EXPECT_EQ(book->currentPaper(), 5);
}

TEST_F(BookViewTest, TurnsRunOnRealTimeAndAQuickSecondTurnCompletesTheFirst) {
    Build(16);
    // With game time stopped, a turn driven by scaled time would never end.
    Time::SetTimeScale(0.0f);
    KeyFrame(KeyCode::RightArrow);
    RunSeconds(0.45 + kFrame);
    EXPECT_EQ(book->currentPaper(), 2);

    KeyFrame(KeyCode::RightArrow);
    RunSeconds(0.1);
    // This press comes during the turn from paper 2. That turn is completed at once, giving paper
    // 3, and a new one starts that ends on paper 4.
    KeyFrame(KeyCode::RightArrow);
    EXPECT_EQ(book->currentPaper(), 3);
    EXPECT_EQ(book->turning(), BookView::Turn::Forward);
    RunSeconds(0.45 + kFrame);
    EXPECT_EQ(book->currentPaper(), 4);
    EXPECT_EQ(ShownFaces(), (std::vector<int>{6, 7}));
    // The time scale is shared state, so it is put back before the test ends.
    Time::SetTimeScale(1.0f);
}

TEST_F(BookViewTest, AHiddenBookIgnoresInput) {
    Build(16);
    scene().Find("bookCanvas")->SetActive(false);
    KeyFrame(KeyCode::RightArrow);
    RunSeconds(0.6);
    scene().Find("bookCanvas")->SetActive(true);
    EXPECT_EQ(book->currentPaper(), 1);
}

TEST(BookViewLeaf, TheFrontFoldsAwayBeforeTheBackUnfolds) {
    struct Case {
        float progress;
        float front;
        float back;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {0.25f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.0f},
                          {0.75f, 0.0f, 0.5f}, {1.0f, 0.0f, 1.0f}, {-1.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        // x is the front's scale and y the back's. The front is 1 - 2p in the first half and the
        // back 2p - 1 in the second, so 0.25 gives (0.5, 0) and 0.75 gives (0, 0.5). Progress
        // below 0 or above 1 counts as the nearer end.
        const glm::vec2 s = BookView::LeafScales(c.progress);
        EXPECT_FLOAT_EQ(s.x, c.front);
        EXPECT_FLOAT_EQ(s.y, c.back);
    }
}

} // namespace
} // namespace bl::test
