/*
 * Pins down the order in which the engine calls components, from a scene's load to its unload.
 * Scenes are registered with a builder and then loaded; Recorder components write entries such as
 * "a.Awake" to the journal j, which is compared with the exact sequence expected. Clearing the
 * journal between phases limits a comparison to what happened since. Destroy requests are carried
 * out at the end of a frame, so a test has to run one before it looks for their effects.
 */
#include "SceneTestSupport.h"

#include <algorithm>
#include <string>

namespace bl::test {
namespace {

class Lifecycle : public EngineTest {};

TEST_F(Lifecycle, SceneObjectsWakeOnActivationThenStartBeforeTheirFirstUpdate) {
    engine->RegisterScene("S", [&](Scene& s) {
        s.CreateObject("a").AddComponent<Recorder>(j, "a");
        s.CreateObject("b").AddComponent<Recorder>(j, "b");
        // Nothing wakes while the scene is being built.
        EXPECT_TRUE(j.empty());
    });
    ASSERT_TRUE(engine->LoadSceneNow("S"));
    // Awake and OnEnable run back to back for each object, in creation order.
    EXPECT_EQ(j, (Journal{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    j.clear();
    // Start waits for the first frame, where both objects start before either updates.
    Frames(2);
    EXPECT_EQ(j, (Journal{"a.Start", "b.Start", "a.Update", "b.Update", "a.Update", "b.Update"}));
}

TEST_F(Lifecycle, ObjectsCreatedAndDestroyedDuringUpdate) {
    engine->RegisterScene("S", [&](Scene& s) { s.CreateObject("spawner").AddComponent<Recorder>(j, "spawner"); });
    engine->LoadSceneNow("S");
    auto* spawner = engine->activeScene()->Find("spawner")->GetComponent<Recorder>();
    GameObject* spawned = nullptr;
    j.clear();
    // Runs inside the spawner's Update: the first frame creates the child, the second queues its
    // destruction.
    spawner->onUpdate = [&] {
        if (spawned == nullptr) {
            spawned = &engine->activeScene()->CreateObject("child");
            spawned->AddComponent<Recorder>(j, "child");
        } else {
            engine->Destroy(*spawned);
            // Destroy is deferred: the object still answers until the end of the frame.
            EXPECT_EQ(spawned->name(), "child");
            spawner->onUpdate = nullptr;
        }
    };
    Frames(3);
    // The child wakes as soon as its component is added, still within the first frame. In the
    // second it gets its Update although Destroy was already called, and is torn down after it;
    // the third frame has only the spawner.
    EXPECT_EQ(j, (Journal{"spawner.Start", "spawner.Update", "child.Awake", "child.OnEnable",
                          // The new component starts in the next frame, before its first update.
                          "child.Start", "spawner.Update", "child.Update", "child.OnDisable", "child.OnDestroy",
                          "spawner.Update"}));
    EXPECT_EQ(engine->activeScene()->Find("child"), nullptr);
}

TEST_F(Lifecycle, ActivationCascadesToChildrenThatAreActiveThemselves) {
    engine->RegisterScene("S", [&](Scene& s) {
        GameObject& parent = s.CreateObject("p");
        parent.AddComponent<Recorder>(j, "p");
        GameObject& child = s.CreateObject("c", &parent.transform());
        child.AddComponent<Recorder>(j, "c");
        GameObject& off = s.CreateObject("off", &parent.transform());
        off.AddComponent<Recorder>(j, "off");
        off.SetActive(false);
    });
    engine->LoadSceneNow("S");
    // An inactive object's components do not wake until it is first activated.
    EXPECT_EQ(j, (Journal{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}));
    GameObject& p = *engine->activeScene()->Find("p");
    GameObject& c = *engine->activeScene()->Find("c");
    GameObject& off = *engine->activeScene()->Find("off");
    j.clear();
    p.SetActive(false);
    // The two flags differ here: c keeps its own setting while the parent hides it, which is what
    // lets it return with the parent.
    EXPECT_FALSE(c.activeInHierarchy());
    EXPECT_TRUE(c.activeSelf());
    EXPECT_EQ(j, (Journal{"p.OnDisable", "c.OnDisable"}));
    j.clear();
    Frames(1);
    EXPECT_TRUE(j.empty()); // Inactive objects get no Start and no Update.
    p.SetActive(true);
    // No second Awake, and "off" stays silent because its own flag is still false.
    EXPECT_EQ(j, (Journal{"p.OnEnable", "c.OnEnable"}));
    j.clear();
    // First activation wakes the component at once, without waiting for a frame.
    off.SetActive(true);
    EXPECT_EQ(j, (Journal{"off.Awake", "off.OnEnable"}));
}

TEST_F(Lifecycle, DisabledComponentGetsNoUpdateAndDestroyingAParentTakesItsChildren) {
    engine->RegisterScene("S", [&](Scene& s) {
        GameObject& parent = s.CreateObject("p");
        parent.AddComponent<Recorder>(j, "p");
        s.CreateObject("c", &parent.transform()).AddComponent<Recorder>(j, "c");
    });
    engine->LoadSceneNow("S");
    Frames(1);
    auto* p = engine->activeScene()->Find("p")->GetComponent<Recorder>();
    p->SetEnabled(false);
    j.clear();
    Frames(1);
    EXPECT_EQ(j, (Journal{"c.Update"}));
    // Expires when the object is freed, so the check below need not touch a dead object.
    auto life = engine->activeScene()->Find("c")->lifetime();
    engine->Destroy(p->gameObject());
    // The second request must not give p a second OnDestroy.
    engine->Destroy(p->gameObject());
    j.clear();
    Frames(1);
    // c still updates in the frame that destroys it. p was disabled beforehand, so it gets no
    // OnDisable now; c is taken along with its parent.
    EXPECT_EQ(j, (Journal{"c.Update", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
    EXPECT_TRUE(life.expired());
    EXPECT_TRUE(engine->activeScene()->objects().empty());
}

TEST_F(Lifecycle, TemplatesAreConfiguredBeforeAwakeAndPlacedInTheWorld) {
    // Copies configured as Awake finds it; -1 would mean that Awake never ran.
    struct Bottle : Component {
        int configured = 0;
        int seenAtAwake = -1;
        void Awake() override { seenAtAwake = configured; }
    };
    ObjectTemplate bottle{"bottle", [](Scene& s, Transform* parent) -> GameObject& {
                              GameObject& go = s.CreateObject("bottle", parent);
                              go.SetTag("Wine");
                              // The value is set after AddComponent returns, so Awake has to wait
                              // until the builder is done; waking inside AddComponent would record
                              // 0.
                              go.AddComponent<Bottle>().configured = 7;
                              return go;
                          }};
    engine->RegisterScene("S", [](Scene& s) {
        GameObject& container = s.CreateObject("container");
        container.transform().SetPosition({0, 0, 5});
    });
    engine->LoadSceneNow("S");
    Transform& container = engine->activeScene()->Find("container")->transform();
    // The position given is in world space: with the container at z 5, world z 7.6 becomes local z
    // 2.6.
    GameObject& copy = engine->Instantiate(bottle, &container, {1.0f, 1.21f, 7.6f});
    EXPECT_EQ(copy.GetComponent<Bottle>()->seenAtAwake, 7);
    EXPECT_EQ(copy.transform().parent(), &container);
    EXPECT_NEAR(copy.transform().localPosition().z, 2.6f, 1e-6f);
    EXPECT_NEAR(copy.transform().position().z, 7.6f, 1e-6f);
    EXPECT_TRUE(copy.CompareTag("Wine"));
}

TEST_F(Lifecycle, AsyncLoadHoldsActivationAndTheSurvivingRootStays) {
    engine->RegisterScene("A", [&](Scene& s) {
        s.CreateObject("a").AddComponent<Recorder>(j, "a");
        GameObject& keep = s.CreateObject("keep");
        keep.AddComponent<Recorder>(j, "keep");
    });
    engine->RegisterScene("B", [&](Scene& s) { s.CreateObject("b").AddComponent<Recorder>(j, "b"); });
    engine->LoadSceneNow("A");
    engine->DontDestroyOnLoad(*engine->activeScene()->Find("keep"));
    Frames(1);
    auto op = engine->LoadSceneAsync("B");
    ASSERT_NE(op, nullptr);
    // Set before any frame runs, so the load cannot complete during the frames below.
    op->allowSceneActivation = false;
    EXPECT_EQ(op->progress, 0.0f);
    Frames(3);
    // A held load stops at 0.9; A stays active and b has not woken.
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(engine->activeScene()->name(), "A");
    EXPECT_EQ(std::count(j.begin(), j.end(), "b.Awake"), 0);
    op->allowSceneActivation = true;
    j.clear();
    Frames(1);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(op->progress, 1.0f);
    EXPECT_EQ(engine->activeScene()->name(), "B");
    EXPECT_NE(std::find(j.begin(), j.end(), "a.OnDestroy"), j.end());
    EXPECT_EQ(std::find(j.begin(), j.end(), "keep.OnDestroy"), j.end());
    // The object that survived is looked up in the persistent scene, not in the active one.
    EXPECT_NE(engine->persistentScene().Find("keep"), nullptr);
    // An unregistered name yields no operation, so callers must check for null.
    EXPECT_EQ(engine->LoadSceneAsync("nowhere"), nullptr);
}

// A component whose OnDestroy destroys another object, as a handler that cleans up after itself does.
class DestroysOnDestroy : public Recorder {
public:
    using Recorder::Recorder;
    // Records its own entry first, so the journal shows this object's OnDestroy before whatever it
    // sets off.
    void OnDestroy() override {
        Recorder::OnDestroy();
        if (victim != nullptr) {
            Engine::Current().Destroy(*victim);
        }
    }
    // Not owned; left null, the class acts like a plain Recorder.
    GameObject* victim = nullptr;
};

TEST_F(Lifecycle, DestroysQueuedTogetherOrFromOnDestroyRunOnceAndLeaveNothingBehind) {
    engine->RegisterScene("S", [&](Scene& s) {
        GameObject& parent = s.CreateObject("parent");
        parent.AddComponent<DestroysOnDestroy>(j, "parent");
        s.CreateObject("child", &parent.transform()).AddComponent<Recorder>(j, "child");
        s.CreateObject("later").AddComponent<Recorder>(j, "later");
        s.CreateObject("keeper").AddComponent<Recorder>(j, "keeper");
    });
    engine->LoadSceneNow("S");
    Scene& scene = *engine->activeScene();
    GameObject& parent = *scene.Find("parent");
    parent.GetComponent<DestroysOnDestroy>()->victim = scene.Find("later");
    Frames(1);
    j.clear();
    // The child is queued before its parent and again with it; the parent's OnDestroy queues "later".
    GameObject& child = *scene.Find("child");
    engine->Destroy(child);
    engine->Destroy(parent);
    engine->Destroy(child);
    Frames(1);
    // The updates finish before the queue is worked through. The child goes first because it was
    // queued first; its further requests add nothing. "later", queued during the teardown, still
    // goes in the same frame.
    EXPECT_EQ(j, (Journal{"parent.Update", "child.Update", "later.Update", "keeper.Update", "child.OnDisable",
                          "child.OnDestroy", "parent.OnDisable", "parent.OnDestroy", "later.OnDisable",
                          "later.OnDestroy"}));
    ASSERT_EQ(scene.objects().size(), 1u);
    EXPECT_EQ(scene.objects()[0]->name(), "keeper");
    j.clear();
    // A further frame shows that no request was left over.
    Frames(1);
    EXPECT_EQ(j, (Journal{"keeper.Update"}));
}

TEST_F(Lifecycle, UnloadingASceneDestroysEveryObjectOnceWhileHandlersDestroyOthers) {
    engine->RegisterScene("S", [&](Scene& s) {
        for (int i = 0; i < 3; ++i) {
            GameObject& root = s.CreateObject("root" + std::to_string(i));
            root.AddComponent<DestroysOnDestroy>(j, "root" + std::to_string(i));
            s.CreateObject("leaf" + std::to_string(i), &root.transform())
                .AddComponent<Recorder>(j, "leaf" + std::to_string(i));
        }
    });
    engine->RegisterScene("Empty", [](Scene&) {});
    engine->LoadSceneNow("S");
    Scene& scene = *engine->activeScene();
    // The first root's handler destroys a later root, and the last one's an earlier, already gone one.
    scene.Find("root0")->GetComponent<DestroysOnDestroy>()->victim = scene.Find("root2");
    scene.Find("root2")->GetComponent<DestroysOnDestroy>()->victim = scene.Find("leaf0");
    Frames(1);
    j.clear();
    // Takes effect in the next frame, unlike LoadSceneNow, so the teardown lands in the cleared
    // journal.
    engine->LoadScene("Empty");
    Frames(1);
    Journal destroys;
    for (const std::string& entry : j) {
        if (entry.ends_with(".OnDestroy")) {
            destroys.push_back(entry);
        }
    }
    // Teardown follows creation order. root0's request does not bring root2 forward, and root2
    // still appears only once.
    EXPECT_EQ(destroys, (Journal{"root0.OnDestroy", "leaf0.OnDestroy", "root1.OnDestroy", "leaf1.OnDestroy",
                                 "root2.OnDestroy", "leaf2.OnDestroy"}));
    EXPECT_EQ(engine->activeScene()->name(), "Empty");
    EXPECT_TRUE(engine->activeScene()->objects().empty());
}

} // namespace
} // namespace bl::test
