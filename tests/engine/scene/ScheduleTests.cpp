// The frame visits only the components that still need a Start or have an Update of their own; these tests
// pin down that it still does so in the order they woke, however they leave and come back within a frame.
#include "SceneTestSupport.h"

#include <string>

namespace bl::test {
namespace {

class Schedule : public EngineTest {
public:
    // Objects "a", "b", "c" with Recorders, woken in that order.
    void Build() {
        engine->RegisterScene("S", [&](Scene& s) {
            for (const char* id : {"a", "b", "c"}) {
                s.CreateObject(id).AddComponent<Recorder>(j, id);
            }
        });
        engine->LoadSceneNow("S");
        Frames(1);
        j.clear();
    }
    Recorder& R(const char* id) { return *engine->activeScene()->Find(id)->GetComponent<Recorder>(); }
    GameObject& O(const char* id) { return *engine->activeScene()->Find(id); }
    // The Update entries of the journal, in order.
    Journal Updates() const {
        Journal out;
        for (const std::string& e : j) {
            if (e.ends_with(".Update")) {
                out.push_back(e);
            }
        }
        return out;
    }
};

// A component with a Start and no Update of its own.
class StartOnly : public Component {
public:
    StartOnly(Journal& journal, std::string id) : _journal(journal), _id(std::move(id)) {}
    void Start() override { _journal.push_back(_id + ".Start"); }

private:
    Journal& _journal;
    std::string _id;
};

TEST_F(Schedule, AComponentWithoutAnUpdateStillStartsInItsTurnAndStartsOnce) {
    engine->RegisterScene("S", [&](Scene& s) {
        s.CreateObject("a").AddComponent<Recorder>(j, "a");
        s.CreateObject("quiet").AddComponent<StartOnly>(j, "quiet");
        s.CreateObject("c").AddComponent<Recorder>(j, "c");
    });
    engine->LoadSceneNow("S");
    j.clear();
    Frames(3);
    EXPECT_EQ(j, (Journal{"a.Start", "quiet.Start", "c.Start", "a.Update", "c.Update", "a.Update", "c.Update",
                          "a.Update", "c.Update"}));
    // Coming back after it was left out does not start it again.
    GameObject& quiet = *engine->activeScene()->Find("quiet");
    quiet.SetActive(false);
    quiet.SetActive(true);
    j.clear();
    Frames(1);
    EXPECT_EQ(j, (Journal{"a.Update", "c.Update"}));
}

TEST_F(Schedule, ComponentsThatComeBackTakeTheirPlaceInWakeOrder) {
    Build();
    struct Case {
        const char* what;
        std::function<void(Schedule&)> leave, comeBack;
    };
    const Case cases[] = {
        {"disabled", [](Schedule& t) { t.R("a").SetEnabled(false); }, [](Schedule& t) { t.R("a").SetEnabled(true); }},
        {"deactivated", [](Schedule& t) { t.O("b").SetActive(false); }, [](Schedule& t) { t.O("b").SetActive(true); }},
        {"both, back in another order",
         [](Schedule& t) {
             t.O("a").SetActive(false);
             t.R("c").SetEnabled(false);
         },
         [](Schedule& t) {
             t.R("c").SetEnabled(true);
             t.O("a").SetActive(true);
         }},
        {"off and on within one frame",
         [](Schedule& t) {
             t.R("b").SetEnabled(false);
             t.R("b").SetEnabled(true);
             t.O("b").SetActive(false);
             t.O("b").SetActive(true);
         },
         [](Schedule&) {}},
    };
    for (const Case& c : cases) {
        c.leave(*this);
        Frames(1);
        c.comeBack(*this);
        j.clear();
        Frames(1);
        EXPECT_EQ(Updates(), (Journal{"a.Update", "b.Update", "c.Update"})) << c.what;
    }
}

// As when walking the components by position: one enabled by an earlier one's Update gets its Update in the
// same frame, one enabled by a later one's waits for the next frame, and one disabled before its turn
// gets none.
TEST_F(Schedule, ChangesDuringTheUpdatePassReachOnlyTheComponentsStillAhead) {
    Build();
    R("b").SetEnabled(false);
    R("a").onUpdate = [this] {
        R("b").SetEnabled(true);
        R("c").SetEnabled(false);
    };
    j.clear();
    Frames(1);
    EXPECT_EQ(Updates(), (Journal{"a.Update", "b.Update"}));

    R("a").onUpdate = nullptr;
    R("a").SetEnabled(false);
    R("c").SetEnabled(true);
    R("c").onUpdate = [this] { R("a").SetEnabled(true); };
    j.clear();
    Frames(1);
    EXPECT_EQ(Updates(), (Journal{"b.Update", "c.Update"}));
    R("c").onUpdate = nullptr;
    j.clear();
    Frames(1);
    EXPECT_EQ(Updates(), (Journal{"a.Update", "b.Update", "c.Update"}));
}

TEST_F(Schedule, ComponentsWokenDuringThePassStartNextFrameAndUpdateAfterTheOlderOnes) {
    Build();
    R("b").onUpdate = [this] {
        engine->activeScene()->CreateObject("d").AddComponent<Recorder>(j, "d");
        // Waking while the earlier ones leave and come back keeps their places.
        O("a").SetActive(false);
        O("a").SetActive(true);
        R("b").onUpdate = nullptr;
    };
    Frames(1);
    j.clear();
    Frames(1);
    EXPECT_EQ(j, (Journal{"d.Start", "a.Update", "b.Update", "c.Update", "d.Update"}));
}

} // namespace
} // namespace bl::test
