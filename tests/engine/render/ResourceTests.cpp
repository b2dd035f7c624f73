/*
 * Exercises GPU name bookkeeping, sky material values, the shared sky and the list of active mesh
 * renderers. The slot tests fill and drop GpuSlots, then read back the names queued for deletion;
 * that queue is shared between slots, so each of these tests drains it before it starts.
 */
#include "RenderTestSupport.h"

#include "engine/render/GpuSlot.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ProceduralMesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SkyMaterial.h"

#include <vector>

namespace bl::test {
namespace {

// Empties the deletion queue into a vector. The callback captures nothing and reaches the local
// vector through the static pointer, which is cleared again before the vector goes out of scope.
std::vector<GpuGarbage> TakeGarbage() {
    static std::vector<GpuGarbage>* sink = nullptr;
    std::vector<GpuGarbage> taken;
    sink = &taken;
    TakeGpuGarbage([](const GpuGarbage& g) { sink->push_back(g); });
    sink = nullptr;
    return taken;
}

TEST(GpuSlot, IsValidOnlyForTheDataVersionAndContextItWasFilledIn) {
    TakeGarbage();
    GpuSlot slot(GpuSlotKind::Mesh);
    EXPECT_FALSE(slot.Valid(1));
    slot.Fill(5, 6, 7, 1);
    EXPECT_TRUE(slot.Valid(1));
    EXPECT_FALSE(slot.Valid(2));
    // Refilling hands the old names over for deletion.
    slot.Fill(8, 9, 10, 2);
    // Only the second Fill queued anything: the first one found the slot empty, so the single
    // entry carries the names of the first fill.
    std::vector<GpuGarbage> garbage = TakeGarbage();
    ASSERT_EQ(garbage.size(), 1u);
    EXPECT_EQ(garbage[0].names[0], 5u);
    EXPECT_EQ(garbage[0].kind, GpuSlotKind::Mesh);

    // A lost context takes its names with it: nothing to delete, and the slot must be filled anew.
    GpuSlot::InvalidateAll();
    EXPECT_FALSE(slot.Valid(2));
    slot.Release();
    EXPECT_TRUE(TakeGarbage().empty());
}

TEST(GpuSlot, ADyingResourceQueuesItsLiveNames) {
    TakeGarbage();
    {
        GpuSlot texture(GpuSlotKind::Texture);
        texture.Fill(42, 0, 0, 1);
    }
    {
        GpuSlot neverFilled(GpuSlotKind::Texture);
    }
    // The unfilled slot adds no entry, so the one found belongs to the texture.
    std::vector<GpuGarbage> garbage = TakeGarbage();
    ASSERT_EQ(garbage.size(), 1u);
    EXPECT_EQ(garbage[0].names[0], 42u);
}

TEST(SkyMaterial, KeepsNamedFloatsAndColours) {
    SkyMaterial sky;
    EXPECT_TRUE(sky.HasFloat("_Rotation"));
    EXPECT_EQ(sky.GetFloat("_Rotation"), 0.0f);
    // The value comes back as given, not wrapped to a single turn.
    sky.SetFloat("_Rotation", 725.5f);
    EXPECT_EQ(sky.GetFloat("_Rotation"), 725.5f);
    EXPECT_FALSE(sky.HasFloat("_Missing"));
    EXPECT_EQ(sky.GetFloat("_Missing"), 0.0f);
    sky.SetFloat("_Missing", 2.0f);
    EXPECT_EQ(sky.GetFloat("_Missing"), 2.0f);
    EXPECT_EQ(sky.GetColor("_Nope"), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    sky.SetColor("_TopColor", {0.1f, 0.2f, 0.3f, 1.0f});
    EXPECT_EQ(sky.GetColor("_TopColor"), glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
}

TEST(RenderSettings, SkyIsSharedAndResetClearsIt) {
    auto sky = std::make_shared<SkyMaterial>();
    RenderSettings::SetSkybox(sky);
    RenderSettings::skybox()->SetFloat("_Rotation", 3.0f);
    EXPECT_EQ(sky->GetFloat("_Rotation"), 3.0f);
    RenderSettings::Reset();
    EXPECT_EQ(RenderSettings::skybox(), nullptr);
}

class MeshRendererTest : public RenderEngineTest {};

TEST_F(MeshRendererTest, ActiveListFollowsActivationEnablingAndDestruction) {
    auto mesh = MakeBox(glm::vec3(1.0f));
    auto material = std::make_shared<Material>();
    GameObject& parent = Create("bottlesContainer");
    GameObject& a = engine->activeScene()->CreateObject("a", &parent.transform());
    GameObject& b = engine->activeScene()->CreateObject("b", &parent.transform());
    auto& ra = a.AddComponent<MeshRenderer>(mesh, material);
    auto& rb = b.AddComponent<MeshRenderer>(mesh, material);
    EXPECT_EQ(MeshRenderer::Active(), (std::vector<MeshRenderer*>{&ra, &rb}));
    parent.SetActive(false);
    EXPECT_TRUE(MeshRenderer::Active().empty());
    parent.SetActive(true);
    // Both switches must be on: the parent brings a and b back, but b's renderer is left out by
    // its own flag.
    rb.SetEnabled(false);
    EXPECT_EQ(MeshRenderer::Active(), (std::vector<MeshRenderer*>{&ra}));
    engine->Destroy(a);
    // Destruction waits for the end of a frame; with a gone and rb still disabled the list is
    // empty.
    Frames(1);
    EXPECT_TRUE(MeshRenderer::Active().empty());
}

} // namespace
} // namespace bl::test
