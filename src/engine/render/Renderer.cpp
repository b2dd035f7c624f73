#include "engine/render/Renderer.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/DepthOfField.h"
#include "engine/render/Frustum.h"
#include "engine/render/GlCommon.h"
#include "engine/render/GpuSlot.h"
#include "engine/render/Letterbox.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/PassTimer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderShaders.h"
#include "engine/render/UiRenderer.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb_image_write.h>
#include <string>
#include <unordered_map>

namespace bl {
namespace {

struct DrawItem {
    const Material* material;
    const Mesh* mesh;
    MeshRenderer::Placement* placement;
    // Registration order, so that equal keys keep a stable order from frame to frame.
    uint32_t order;
};

// How a lit instance is shaded: a small opaque piece per vertex, a large one per pixel, glass per pixel
// with its rim; also the order they are drawn in, so that the cheap small pieces in front of a wall keep
// its costlier pixels from being shaded.
enum LitVariant : uint8_t { kPerVertex, kPerPixel, kGlass, kLitVariants };

// Pieces whose bounding sphere is at most this wide (world units) are lit per vertex: across them the
// light changes too little, and their facets are too small on the screen, for the difference to show.
constexpr float kPerVertexRadius = 0.3f;

// The sort keys held beside the item, so that sorting reads no item.
struct Visible {
    const Mesh* mesh;
    float distance;
    uint32_t order;
    LitVariant variant;
    const DrawItem* item;
};

// The order instances are drawn in: by variant (see LitVariant), then one batch per mesh whatever the
// materials, since every instance carries its own. Opaque instances nearest first, so that hidden
// surfaces fail the depth test before they are shaded; glass farthest first, so that it blends over what
// lies behind it. Registration order last makes it a strict total order: every sort gives the same list.
bool DrawnBefore(const Visible& a, const Visible& b) {
    if (a.variant != b.variant) {
        return a.variant < b.variant;
    }
    if (a.mesh != b.mesh) {
        return std::less<const Mesh*>()(a.mesh, b.mesh);
    }
    if (a.distance != b.distance) {
        return a.variant == kGlass ? a.distance > b.distance : a.distance < b.distance;
    }
    return a.order < b.order;
}

// Sorts a list that is nearly in order already (last frame's order, with this frame's distances) by
// insertion, in time linear in its length and the moves it needs; gives up, leaving the list a
// permutation of itself, once the moves pass `budget`.
bool SortNearlySorted(std::vector<Visible>& list, size_t budget) {
    size_t moves = 0;
    for (size_t i = 1; i < list.size(); ++i) {
        if (!DrawnBefore(list[i], list[i - 1])) {
            continue;
        }
        const Visible moving = list[i];
        size_t j = i;
        do {
            list[j] = list[j - 1];
            --j;
            if (++moves > budget) {
                list[j] = moving;
                return false;
            }
        } while (j > 0 && DrawnBefore(moving, list[j - 1]));
        list[j] = moving;
    }
    return true;
}

// What one instance of the lit program reads (see kLitVertex).
struct InstanceData {
    glm::mat4 model;
    glm::vec4 baseColor;
    glm::vec4 emission;
    glm::vec4 normal[3];
};
constexpr GLuint kInstanceAttributes = 9;

// One instanced draw: a run of instances of one mesh in one pass, and where they lie in the camera's
// instance stream.
struct Batch {
    const Mesh* mesh;
    LitVariant variant;
    size_t first;
    size_t count;
    size_t offset;
};

// Every instance a camera draws in a frame goes into one buffer, sent in one call. Each batch of a mesh
// and variant keeps its place there from frame to frame, with room to grow, so that a mesh's vertex
// array, pointed at its place once, needs no pointers set again while the batches keep their places (in
// GLES 3 a draw cannot name its first instance).
struct InstanceStream {
    GLuint buffer = 0;
    // Unique among every stream made, so that a vertex array pointed into another stream (another
    // renderer's, or one of an earlier context) is never taken for one pointed here.
    uint64_t id = 0;
    struct Place {
        size_t offset = 0;
        size_t capacity = 0;
    };
    struct Key {
        const Mesh* mesh;
        LitVariant variant;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const Mesh*>()(k.mesh) ^ (static_cast<size_t>(k.variant) << 1);
        }
    };
    std::unordered_map<Key, Place, KeyHash> places;
    // What the buffer should hold (places of batches absent this frame keep what they had), and what it
    // was last given.
    std::vector<InstanceData> staged;
    std::vector<InstanceData> sent;
};

InstanceData MakeInstance(const DrawItem& item) {
    const Material& m = *item.material;
    const MeshRenderer::Placement& placement = *item.placement;
    InstanceData d;
    d.model = placement.model;
    d.baseColor = m.baseColor;
    d.emission = glm::vec4(m.emission, m.unlit ? 1.0f : 0.0f);
    d.normal[0] = glm::vec4(placement.normal[0], std::clamp(m.roughness, 0.0f, 1.0f));
    d.normal[1] = glm::vec4(placement.normal[1], 0.0f);
    d.normal[2] = glm::vec4(placement.normal[2], 0.0f);
    return d;
}

// Brings a renderer's placement up to date with its world matrix and its mesh's bounds.
MeshRenderer::Placement& Place(const MeshRenderer& renderer, const Mesh& mesh) {
    MeshRenderer::Placement& p = renderer.placement;
    const Transform& transform = renderer.transform();
    const uint64_t version = transform.worldVersion();
    const bool sameMesh = p.transform == &transform && p.mesh == &mesh && p.meshVersion == mesh.version();
    if (sameMesh && p.worldVersion == version) {
        return p;
    }
    const glm::mat4& model = transform.localToWorldMatrix();
    // A piece carried along by a moving parent (the row of bottles) keeps its linear part bit for bit,
    // and with it its normal matrix, whether it is flat and its sphere's radius: only the centre moves.
    const bool sameLinear = sameMesh && std::memcmp(&p.model[0], &model[0], 3 * sizeof(glm::vec4)) == 0;
    p.transform = &transform;
    p.worldVersion = version;
    p.mesh = &mesh;
    p.meshVersion = mesh.version();
    p.model = model;
    if (sameLinear) {
        if (!p.flat) {
            p.bounds.center = WorldCenter(mesh.bounds(), p.model);
        }
        return p;
    }
    p.flat = std::abs(glm::determinant(glm::mat3(p.model))) < 1e-12f;
    if (!p.flat) {
        const glm::mat3 normal = glm::inverseTranspose(glm::mat3(p.model));
        p.normal[0] = normal[0];
        p.normal[1] = normal[1];
        p.normal[2] = normal[2];
        p.bounds = WorldSphere(mesh.bounds(), p.model);
    }
    return p;
}

// A camera's shader state shared by both passes of lit meshes.
struct LitFrame {
    glm::mat4 viewProjection;
    glm::vec3 eye;
};

struct ParticleInstance {
    glm::vec4 positionSize;
    glm::vec4 color;
};

// A program's source with `name` defined after its #version line.
std::string WithDefine(const char* source, const char* name) {
    std::string s = source;
    s.insert(s.find('\n') + 1, std::string("#define ") + name + "\n");
    return s;
}

std::string LitSource(LitVariant variant, const char* body) {
    static constexpr const char* kDefines[kLitVariants] = {"#define VERTEX_LIT\n", "", "#define TRANSPARENT\n"};
    return std::string("#version 300 es\n") + kDefines[variant] + shaders::kLitCommon + body;
}

void DeleteGarbage(const GpuGarbage& garbage) { gl::DeleteNames(static_cast<uint8_t>(garbage.kind), garbage.names); }

GLint Uniform(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

} // namespace

struct Renderer::Impl {
    explicit Impl(std::filesystem::path fonts) : ui(std::move(fonts), state) {
        items.reserve(1024);
        visible.reserve(1024);
        instances.reserve(1024);
        batches.reserve(64);
        cameras.reserve(8);
        pointLights.reserve(16);
        alphaParticles.reserve(1024);
        additiveParticles.reserve(1024);
    }

    gl::State state;
    UiRenderer ui;
    RenderStats stats;
    PassTimer timer;
    bool ready = false;

    // What the lit programs' uniforms hold besides the camera: the lights, the ambient and the fog, which
    // seldom change from frame to frame.
    struct LitScene {
        glm::vec3 ambientSky{0.0f}, ambientGround{0.0f}, fogColor{0.0f}, fog{0.0f};
        glm::vec3 directions[2]{}, directionalColors[2]{};
        glm::vec4 positionRange[4]{};
        glm::vec3 pointColors[4]{};
        int directional = 0;
        int points = 0;
        bool operator==(const LitScene&) const = default;
    };
    // The lit programs, one per LitVariant, with what was last given to each: a uniform keeps its value in
    // its program, so an unchanged one is not sent again.
    struct LitProgram {
        GLuint program = 0;
        GLint viewProjection, cameraPosition, ambientSky, ambientGround, directionalCount, directionalDirection,
            directionalColor, pointCount, pointPositionRange, pointColor, fogColor, fog;
        bool uploaded = false;
        glm::mat4 viewProjectionValue{0.0f};
        glm::vec3 cameraPositionValue{0.0f};
        LitScene scene;
    };
    LitProgram lit[kLitVariants];
    GLuint sky = 0, coc = 0, dof = 0, composite = 0, particle = 0, scaleUp = 0;
    struct {
        GLint inverseViewProjection, rotation, exposure, sunDirection, sunSize, cloudCover, top, horizon, ground, sun,
            cloud;
    } su{};
    // What the full-screen passes' and the particles' uniforms hold, so that an unchanged value is not
    // sent again (most of them stay the same for a whole level).
    struct Held {
        gl::HeldUniform<glm::mat4> skyInverseViewProjection;
        gl::HeldUniform<float> skyRotation, skyExposure, skySunSize, skyCloudCover;
        gl::HeldUniform<glm::vec3> skySunDirection, skyTop, skyHorizon, skyGround, skySun, skyCloud;
        gl::HeldUniform<glm::vec2> cocNearFar, cocUvScale;
        gl::HeldUniform<glm::vec3> cocLens;
        gl::HeldUniform<float> dofMaxBlurPixels;
        gl::HeldUniform<glm::vec2> dofTexel, dofUvScale, dofUvMax;
        gl::HeldUniform<glm::vec2> compositeNearFar, compositeUvScale, compositeUvMax;
        gl::HeldUniform<glm::vec3> compositeLens;
        gl::HeldUniform<float> compositeMaxBlurPixels;
        gl::HeldUniform<glm::vec2> scaleUpUvScale, scaleUpUvMax;
        gl::HeldUniform<glm::mat4> particleViewProjection;
        gl::HeldUniform<glm::vec3> particleRight, particleUp;
    } held;
    struct {
        GLint nearFar, lens, uvScale;
    } cu{};
    struct {
        GLint maxBlurPixels, texel, uvScale, uvMax;
    } du{};
    struct {
        GLint nearFar, lens, maxBlurPixels, uvScale, uvMax;
    } mu{};
    struct {
        GLint viewProjection, right, up;
    } pu{};
    struct {
        GLint uvScale, uvMax;
    } xu{};
    GLuint emptyVao = 0;
    GLuint particleVao = 0, particleCorners = 0, particleBuffer = 0;

    int targetWidth = 0, targetHeight = 0;
    // The 3D scene's own size: the target's, or less while the scene scale is below 1 (see SetSceneScale).
    float sceneScale = 1.0f;
    int sceneWidth = 0, sceneHeight = 0;
    // The depth of field's half-size picture: half the scene's size, in its two targets of half the
    // target's size (the colour with its blur radius, and the gather).
    int halfWidth = 0, halfHeight = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0, cocFbo = 0, cocColor = 0, blurFbo = 0, blurColor = 0,
           postFbo = 0, postColor = 0;
    // Once the scene has been drawn smaller than the target: where the depth of field's result at the
    // scene's size waits to be scaled up.
    GLuint scaledFbo = 0, scaledColor = 0;
    bool scaled() const { return sceneWidth != targetWidth || sceneHeight != targetHeight; }
    // The framebuffer that holds the finished frame; 0 is the window's.
    GLuint finalFbo = 0;
    // Whether this context's targets have been checked for completeness (see EnsureTargets).
    bool targetsChecked = false;
    bool framed = false;
    // Nothing drawn into the scene's target since the frame cleared it.
    bool untouched = false;

    std::vector<DrawItem> items;
    std::vector<Visible> visible;
    // This frame's stamp and the last one's, unique among every renderer's frames (they share the pieces'
    // placements), and how long each of the first cameras' sorted lists was in the last frame.
    static inline uint64_t s_frames = 0;
    uint64_t frameNumber = 0, lastFrameNumber = 0;
    size_t rankedCount[MeshRenderer::Placement::kRankedCameras]{};
    std::vector<Visible> arranged;
    std::vector<InstanceData> instances;
    std::vector<Batch> batches;
    // One instance stream for each of the frame's first cameras (a later one shares the last).
    InstanceStream streams[MeshRenderer::Placement::kRankedCameras];
    static inline uint64_t s_streams = 0;
    std::vector<Camera*> cameras;
    std::vector<const Light*> pointLights;
    std::vector<ParticleInstance> alphaParticles;
    std::vector<ParticleInstance> additiveParticles;

    LitProgram MakeLitProgram(const char* name, const char* vertexSource, const char* fragmentSource);
    void CreateGl();
    void DestroyGl();
    void ForgetGl();
    void EnsureTargets();
    void MakeScaledTarget();
    void EnsureMesh(const Mesh& mesh);
    GLuint VertexArray(const Mesh& mesh, LitVariant variant);
    void CollectItems();
    void CollectParticles();
    void DrawCamera(const Camera& camera, size_t slot);
    void DrawSky(const glm::mat4& viewProjection);
    void CullAndUpload(const glm::mat4& viewProjection, glm::vec3 eye, size_t slot);
    void SortVisible(size_t slot);
    void SetLitState(const LitFrame& frame);
    void PlaceBatches(InstanceStream& stream);
    void SendInstances(InstanceStream& stream);
    void DrawBatches(bool glass, InstanceStream& stream);
    void DrawParticles(const glm::mat4& view, const glm::mat4& viewProjection);
    void ApplyDepthOfField(const Camera& camera, const DepthOfField& depthOfField, GLuint output);
    void ScaleUp(GLuint from, GLuint output);
    static float UvMax(int used, int size);
    void DeleteTargets();
};

Renderer::Impl::LitProgram Renderer::Impl::MakeLitProgram(const char* name, const char* vertexSource,
                                                          const char* fragmentSource) {
    LitProgram p;
    p.program = gl::MakeProgram(name, vertexSource, fragmentSource);
    const GLuint g = p.program;
    p.viewProjection = Uniform(g, "uViewProjection");
    p.cameraPosition = Uniform(g, "uCameraPosition");
    p.ambientSky = Uniform(g, "uAmbientSky");
    p.ambientGround = Uniform(g, "uAmbientGround");
    p.directionalCount = Uniform(g, "uDirectionalCount");
    p.directionalDirection = Uniform(g, "uDirectionalDirection");
    p.directionalColor = Uniform(g, "uDirectionalColor");
    p.pointCount = Uniform(g, "uPointCount");
    p.pointPositionRange = Uniform(g, "uPointPositionRange");
    p.pointColor = Uniform(g, "uPointColor");
    p.fogColor = Uniform(g, "uFogColor");
    p.fog = Uniform(g, "uFog");
    return p;
}

void Renderer::Impl::CreateGl() {
    static constexpr const char* kLitNames[kLitVariants] = {"lit per vertex", "lit", "glass"};
    for (uint8_t v = 0; v < kLitVariants; ++v) {
        const auto variant = static_cast<LitVariant>(v);
        lit[v] = MakeLitProgram(kLitNames[v], LitSource(variant, shaders::kLitVertex).c_str(),
                                LitSource(variant, shaders::kLitFragment).c_str());
    }
    sky = gl::MakeProgram("sky", shaders::kFullScreenVertex, shaders::kSkyFragment);
    coc = gl::MakeProgram("circle of confusion", shaders::kFullScreenVertex, shaders::kCircleOfConfusionFragment);
    composite = gl::MakeProgram("depth of field composite", shaders::kFullScreenVertex,
                                WithDefine(shaders::kCircleOfConfusionFragment, "COMPOSITE").c_str());
    dof = gl::MakeProgram("depth of field", shaders::kFullScreenVertex, shaders::kDepthOfFieldFragment);
    particle = gl::MakeProgram("particles", shaders::kParticleVertex, shaders::kParticleFragment);
    scaleUp = gl::MakeProgram("scale up", shaders::kFullScreenVertex, shaders::kScaleUpFragment);
    const bool litReady = std::all_of(std::begin(lit), std::end(lit), [](const LitProgram& p) { return p.program != 0; });
    ready = litReady && sky != 0 && coc != 0 && dof != 0 && composite != 0 && particle != 0 && scaleUp != 0;

    su = {Uniform(sky, "uInverseViewProjection"), Uniform(sky, "uRotation"),    Uniform(sky, "uExposure"),
          Uniform(sky, "uSunDirection"),          Uniform(sky, "uSunSize"),     Uniform(sky, "uCloudCover"),
          Uniform(sky, "uTopColor"),              Uniform(sky, "uHorizonColor"), Uniform(sky, "uGroundColor"),
          Uniform(sky, "uSunColor"),              Uniform(sky, "uCloudColor")};
    cu = {Uniform(coc, "uNearFar"), Uniform(coc, "uLens"), Uniform(coc, "uUvScale")};
    glUseProgram(coc);
    glUniform1i(Uniform(coc, "uColor"), 0);
    glUniform1i(Uniform(coc, "uDepth"), 1);
    mu = {Uniform(composite, "uNearFar"), Uniform(composite, "uLens"), Uniform(composite, "uMaxBlurPixels"),
          Uniform(composite, "uUvScale"), Uniform(composite, "uUvMax")};
    glUseProgram(composite);
    glUniform1i(Uniform(composite, "uColor"), 0);
    glUniform1i(Uniform(composite, "uDepth"), 1);
    glUniform1i(Uniform(composite, "uBlurred"), 2);
    du = {Uniform(dof, "uMaxBlurPixels"), Uniform(dof, "uTexel"), Uniform(dof, "uUvScale"),
          Uniform(dof, "uUvMax")};
    glUseProgram(dof);
    glUniform1i(Uniform(dof, "uColorBlur"), 0);
    pu = {Uniform(particle, "uViewProjection"), Uniform(particle, "uCameraRight"), Uniform(particle, "uCameraUp")};
    xu = {Uniform(scaleUp, "uUvScale"), Uniform(scaleUp, "uUvMax")};
    glUseProgram(scaleUp);
    glUniform1i(Uniform(scaleUp, "uColor"), 0);

    for (InstanceStream& stream : streams) {
        glGenBuffers(1, &stream.buffer);
        stream.id = ++s_streams;
        stream.places.clear();
        stream.staged.clear();
        stream.sent.clear();
    }
    glGenVertexArrays(1, &emptyVao);
    // Set once: nothing draws with other values.
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    // Our triangles wind counter-clockwise seen from outside in a left-handed world, which is clockwise
    // on the screen.
    glFrontFace(GL_CW);

    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleCorners);
    glGenBuffers(1, &particleBuffer);
    glBindVertexArray(particleVao);
    const float corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    glBindBuffer(GL_ARRAY_BUFFER, particleCorners);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          reinterpret_cast<void*>(offsetof(ParticleInstance, color)));
    glVertexAttribDivisor(2, 1);
    glBindVertexArray(0);

    ui.CreateGl();
    state.Forget();
    held = Held{};
    if (!ready) {
        Log::Error("Renderer: not every GL program could be made; nothing will be drawn");
    }
}

void Renderer::Impl::DestroyGl() {
    for (const LitProgram& p : lit) {
        glDeleteProgram(p.program);
    }
    const GLuint programs[6] = {sky, coc, dof, composite, particle, scaleUp};
    for (GLuint p : programs) {
        glDeleteProgram(p);
    }
    const GLuint vaos[2] = {emptyVao, particleVao};
    glDeleteVertexArrays(2, vaos);
    const GLuint buffers[2] = {particleCorners, particleBuffer};
    glDeleteBuffers(2, buffers);
    for (const InstanceStream& stream : streams) {
        glDeleteBuffers(1, &stream.buffer);
    }
    DeleteTargets();
    ui.DestroyGl();
    TakeGpuGarbage(DeleteGarbage);
    ForgetGl();
}

void Renderer::Impl::ForgetGl() {
    for (LitProgram& p : lit) {
        p.program = 0;
    }
    sky = coc = dof = composite = particle = scaleUp = 0;
    emptyVao = particleVao = particleCorners = particleBuffer = 0;
    sceneFbo = sceneColor = sceneDepth = cocFbo = cocColor = blurFbo = blurColor = postFbo = postColor = finalFbo = 0;
    scaledFbo = scaledColor = 0;
    framed = false;
    targetsChecked = false;
    for (InstanceStream& stream : streams) {
        stream.buffer = 0;
        stream.id = 0;
    }
    state.Forget();
    targetWidth = targetHeight = sceneWidth = sceneHeight = 0;
    ready = false;
    ui.ForgetGl();
    // Mesh and texture names of this context die with it; every slot is filled anew in the next one.
    GpuSlot::InvalidateAll();
}

void Renderer::Impl::DeleteTargets() {
    const GLuint fbos[5] = {sceneFbo, cocFbo, blurFbo, postFbo, scaledFbo};
    glDeleteFramebuffers(5, fbos);
    const GLuint textures[6] = {sceneColor, sceneDepth, cocColor, blurColor, postColor, scaledColor};
    glDeleteTextures(6, textures);
    sceneFbo = cocFbo = blurFbo = postFbo = scaledFbo = 0;
    sceneColor = sceneDepth = cocColor = blurColor = postColor = scaledColor = 0;
    state.Forget();
}

void Renderer::Impl::EnsureTargets() {
    const int width = std::max(Screen::width(), 1);
    const int height = std::max(Screen::height(), 1);
    // The targets are made at the target's full size whatever the scene scale: a smaller scene is drawn
    // into their lower left part, so that a step of the scale costs nothing.
    sceneWidth = std::clamp(static_cast<int>(std::lround(width * sceneScale)), 1, width);
    sceneHeight = std::clamp(static_cast<int>(std::lround(height * sceneScale)), 1, height);
    halfWidth = (sceneWidth + 1) / 2;
    halfHeight = (sceneHeight + 1) / 2;
    if (width == targetWidth && height == targetHeight && sceneFbo != 0) {
        if (scaled() && scaledFbo == 0) {
            MakeScaledTarget();
        }
        return;
    }
    DeleteTargets();
    targetWidth = width;
    targetHeight = height;

    const auto makeTexture = [&](GLenum internal, GLenum format, GLenum type, GLint filter, int w, int h) {
        GLuint t = 0;
        glGenTextures(1, &t);
        state.BindTexture(0, t);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    };
    const int fullHalfWidth = (width + 1) / 2;
    const int fullHalfHeight = (height + 1) / 2;
    sceneColor = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, width, height);
    sceneDepth =
        makeTexture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_NEAREST, width, height);
    cocColor = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, fullHalfWidth, fullHalfHeight);
    blurColor = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, fullHalfWidth, fullHalfHeight);
    postColor = makeTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, width, height);
    glGenFramebuffers(1, &sceneFbo);
    state.BindFramebuffer(sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sceneDepth, 0);
    // Whether the attachments make a complete target depends on their formats, not their size, and
    // asking waits for the GPU to catch up (in the browser, a round trip to its GPU process), so only the
    // first targets of a context are asked about, not those remade whenever the target's size changes.
    if (!targetsChecked) {
        targetsChecked = true;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Error("Renderer: the render target of " + std::to_string(width) + " x " + std::to_string(height) +
                       " is not complete");
        }
    }
    glGenFramebuffers(1, &cocFbo);
    state.BindFramebuffer(cocFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cocColor, 0);
    glGenFramebuffers(1, &blurFbo);
    state.BindFramebuffer(blurFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, blurColor, 0);
    glGenFramebuffers(1, &postFbo);
    state.BindFramebuffer(postFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postColor, 0);
    if (scaled()) {
        MakeScaledTarget();
    }
}

// The target the depth of field composes a smaller scene in before it is scaled up: made the first time
// the scene is drawn smaller, at the target's full size like the others, and kept.
void Renderer::Impl::MakeScaledTarget() {
    glGenTextures(1, &scaledColor);
    state.BindTexture(0, scaledColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetWidth, targetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &scaledFbo);
    state.BindFramebuffer(scaledFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scaledColor, 0);
}

// Scales the scene, drawn smaller than the target into the lower left of the texture `from`, up into
// `output` at the target's size. (A blit would filter the picture's last row and column with what lies
// beyond it in the texture.)
void Renderer::Impl::ScaleUp(GLuint from, GLuint output) {
    state.BindFramebuffer(output);
    state.Viewport(0, 0, targetWidth, targetHeight);
    state.Enable(GL_DEPTH_TEST, false);
    state.DepthMask(false);
    state.Enable(GL_BLEND, false);
    state.Enable(GL_CULL_FACE, false);
    state.UseProgram(scaleUp);
    held.scaleUpUvScale.Send(xu.uvScale,
                             {static_cast<float>(sceneWidth) / static_cast<float>(targetWidth),
                              static_cast<float>(sceneHeight) / static_cast<float>(targetHeight)});
    held.scaleUpUvMax.Send(xu.uvMax, {UvMax(sceneWidth, targetWidth), UvMax(sceneHeight, targetHeight)});
    state.BindTexture(0, from);
    state.BindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    finalFbo = output;
}

// The largest texture coordinate that reads only the first `used` of `size` texels (linear filtering
// blends a texel with its neighbour up to half a texel before its centre); 1 where they are all used,
// since the texture's edge clamps itself.
float Renderer::Impl::UvMax(int used, int size) {
    return used == size ? 1.0f : (static_cast<float>(used) - 0.5f) / static_cast<float>(size);
}

void Renderer::Impl::EnsureMesh(const Mesh& mesh) {
    GpuSlot& slot = mesh.gpu();
    if (slot.Valid(mesh.version())) {
        return;
    }
    GLuint vbo = 0, ibo = 0;
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    state.BindArrayBuffer(vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices().size() * sizeof(Vertex)),
                 mesh.vertices().data(), GL_STATIC_DRAW);
    // The index buffer's binding belongs to the bound vertex array: the default one takes it here.
    state.BindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices().size() * sizeof(uint32_t)),
                 mesh.indices().data(), GL_STATIC_DRAW);
    slot.Fill(0, vbo, ibo, mesh.version());
}

// A mesh has a vertex array for each way it is shaded, made the first time it is drawn so: a mesh drawn
// two ways in a frame has a place in the stream for each, and each vertex array keeps pointing at its
// own. Their names' places in the mesh's slot:
constexpr int kVertexArrayName[kLitVariants] = {0, 3, 4};

GLuint Renderer::Impl::VertexArray(const Mesh& mesh, LitVariant variant) {
    GpuSlot& slot = mesh.gpu();
    const int index = kVertexArrayName[variant];
    if (slot.name(index) != 0) {
        return slot.name(index);
    }
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    state.BindVertexArray(vao);
    state.BindArrayBuffer(slot.name(1));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
    // The per-instance attributes read the instance stream, pointed at a batch's place when it is drawn.
    for (GLuint a = 0; a < kInstanceAttributes; ++a) {
        glEnableVertexAttribArray(3 + a);
        glVertexAttribDivisor(3 + a, 1);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot.name(2));
    slot.SetName(index, vao);
    return vao;
}

void Renderer::Impl::CollectItems() {
    items.clear();
    uint32_t order = 0;
    for (const MeshRenderer* renderer : MeshRenderer::Active()) {
        const Mesh* mesh = renderer->mesh.get();
        const Material* material = renderer->material.get();
        if (mesh == nullptr || material == nullptr || mesh->triangleCount() == 0) {
            continue;
        }
        MeshRenderer::Placement& placement = Place(*renderer, *mesh);
        if (placement.flat) {
            continue;
        }
        items.push_back({material, mesh, &placement, order++});
    }
}

void Renderer::Impl::CullAndUpload(const glm::mat4& viewProjection, glm::vec3 eye, size_t slot) {
    const Frustum frustum(viewProjection);
    visible.clear();
    for (const DrawItem& item : items) {
        const BoundingSphere& bounds = item.placement->bounds;
        if (frustum.Intersects(bounds)) {
            const LitVariant variant = item.material->transparent          ? kGlass
                                       : bounds.radius <= kPerVertexRadius ? kPerVertex
                                                                           : kPerPixel;
            visible.push_back({item.mesh, glm::length(bounds.center - eye), item.order, variant, &item});
        } else {
            ++stats.culled;
        }
    }
    SortVisible(slot);
    instances.clear();
    batches.clear();
    for (const Visible& v : visible) {
        const DrawItem& item = *v.item;
        if (batches.empty() || batches.back().mesh != item.mesh || batches.back().variant != v.variant) {
            batches.push_back({item.mesh, v.variant, instances.size(), 0, 0});
        }
        instances.push_back(MakeInstance(item));
        ++batches.back().count;
    }
    stats.meshInstances += static_cast<int>(instances.size());
}

// Puts the visible pieces in the order DrawnBefore gives. From one frame to the next most of them keep
// their places (the row of bottles moves as one), so the list starts from the last frame's order and an
// insertion sort mends it; a list that changed much (a new view) is sorted afresh.
void Renderer::Impl::SortVisible(size_t slot) {
    if (slot >= MeshRenderer::Placement::kRankedCameras) {
        std::sort(visible.begin(), visible.end(), DrawnBefore);
        return;
    }
    const uint64_t last = lastFrameNumber;
    arranged.assign(rankedCount[slot], Visible{nullptr, 0.0f, 0, kPerVertex, nullptr});
    size_t ranked = 0;
    bool clash = false;
    for (const Visible& v : visible) {
        const MeshRenderer::Placement& p = *v.item->placement;
        if (p.rankedFrame[slot] == last && p.rank[slot] < arranged.size()) {
            clash = clash || arranged[p.rank[slot]].item != nullptr;
            arranged[p.rank[slot]] = v;
            ++ranked;
        }
    }
    if (clash || ranked * 2 < visible.size()) {
        std::sort(visible.begin(), visible.end(), DrawnBefore);
    } else {
        // Those of the last frame in its order, then those new to this camera in registration order.
        size_t kept = 0;
        for (const Visible& v : arranged) {
            if (v.item != nullptr) {
                arranged[kept++] = v;
            }
        }
        arranged.resize(kept);
        for (const Visible& v : visible) {
            const MeshRenderer::Placement& p = *v.item->placement;
            if (p.rankedFrame[slot] != last || p.rank[slot] >= rankedCount[slot]) {
                arranged.push_back(v);
            }
        }
        visible.swap(arranged);
        if (!SortNearlySorted(visible, 4 * visible.size() + 64)) {
            std::sort(visible.begin(), visible.end(), DrawnBefore);
        }
    }
    for (size_t i = 0; i < visible.size(); ++i) {
        MeshRenderer::Placement& p = *visible[i].item->placement;
        p.rank[slot] = static_cast<uint32_t>(i);
        p.rankedFrame[slot] = frameNumber;
    }
    rankedCount[slot] = visible.size();
}

void Renderer::Impl::CollectParticles() {
    alphaParticles.clear();
    additiveParticles.clear();
    for (const ParticleSystem* system : ParticleSystem::Active()) {
        std::vector<ParticleInstance>& out = system->additive ? additiveParticles : alphaParticles;
        for (const Particle& p : system->particles()) {
            out.push_back({glm::vec4(p.position, system->SizeAt(p)), system->ColorAt(p)});
        }
    }
    stats.particles = static_cast<int>(alphaParticles.size() + additiveParticles.size());
}

void Renderer::Impl::DrawSky(const glm::mat4& viewProjection) {
    const SkyMaterial* material = RenderSettings::skybox().get();
    if (material == nullptr) {
        return;
    }
    state.UseProgram(sky);
    held.skyInverseViewProjection.Send(su.inverseViewProjection, glm::inverse(viewProjection));
    held.skyRotation.Send(su.rotation, std::fmod(material->GetFloat("_Rotation"), 360.0f));
    held.skyExposure.Send(su.exposure, material->GetFloat("_Exposure"));
    const float azimuth = glm::radians(material->GetFloat("_SunAzimuth"));
    const float elevation = glm::radians(material->GetFloat("_SunElevation"));
    const glm::vec3 sun(std::cos(elevation) * std::sin(azimuth), std::sin(elevation), std::cos(elevation) * std::cos(azimuth));
    held.skySunDirection.Send(su.sunDirection, sun);
    held.skySunSize.Send(su.sunSize, material->GetFloat("_SunSize"));
    held.skyCloudCover.Send(su.cloudCover, material->GetFloat("_CloudCover"));
    held.skyTop.Send(su.top, glm::vec3(material->GetColor("_TopColor")));
    held.skyHorizon.Send(su.horizon, glm::vec3(material->GetColor("_HorizonColor")));
    held.skyGround.Send(su.ground, glm::vec3(material->GetColor("_GroundColor")));
    held.skySun.Send(su.sun, glm::vec3(material->GetColor("_SunColor")));
    held.skyCloud.Send(su.cloud, glm::vec3(material->GetColor("_CloudColor")));
    // Drawn at the far plane after the opaque meshes, the sky is shaded only where none of them is.
    state.Enable(GL_DEPTH_TEST, true);
    state.DepthMask(false);
    state.Enable(GL_BLEND, false);
    state.Enable(GL_CULL_FACE, false);
    state.BindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
}

void Renderer::Impl::SetLitState(const LitFrame& frame) {
    const glm::vec3 eye = frame.eye;
    // The first two directional lights and the four point lights nearest to the camera of those whose
    // reach the camera sees: a light wholly outside the view lights nothing in it.
    const Frustum frustum(frame.viewProjection);
    glm::vec3 directions[2]{}, directionalColors[2]{};
    int directional = 0;
    pointLights.clear();
    for (const Light* light : Light::Active()) {
        if (light->type == LightType::Directional) {
            if (directional < 2) {
                directions[directional] = light->transform().forward();
                directionalColors[directional] = light->color * light->intensity;
                ++directional;
            }
        } else if (frustum.Intersects({light->transform().position(), std::max(light->range, 0.0f)})) {
            pointLights.push_back(light);
        }
    }
    const auto nearer = [&](const Light* a, const Light* b) {
        return glm::length(a->transform().position() - eye) < glm::length(b->transform().position() - eye);
    };
    const size_t points = std::min<size_t>(pointLights.size(), 4);
    std::partial_sort(pointLights.begin(), pointLights.begin() + static_cast<std::ptrdiff_t>(points), pointLights.end(),
                      nearer);
    LitScene scene;
    for (size_t i = 0; i < points; ++i) {
        scene.positionRange[i] =
            glm::vec4(pointLights[i]->transform().position(), std::max(pointLights[i]->range, 1e-3f));
        scene.pointColors[i] = pointLights[i]->color * pointLights[i]->intensity;
    }
    const FogSettings& fog = RenderSettings::fog();
    scene.ambientSky = RenderSettings::ambientSkyColor();
    scene.ambientGround = RenderSettings::ambientGroundColor();
    scene.fogColor = fog.color;
    scene.fog = {fog.start, fog.end, fog.enabled ? 1.0f : 0.0f};
    std::copy(std::begin(directions), std::end(directions), std::begin(scene.directions));
    std::copy(std::begin(directionalColors), std::end(directionalColors),
              std::begin(scene.directionalColors));
    scene.directional = directional;
    scene.points = static_cast<int>(points);
    for (LitProgram& p : lit) {
        const bool camera =
            !p.uploaded || p.viewProjectionValue != frame.viewProjection || p.cameraPositionValue != eye;
        const bool lights = !p.uploaded || !(p.scene == scene);
        if (!camera && !lights) {
            continue;
        }
        state.UseProgram(p.program);
        if (camera) {
            glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(frame.viewProjection));
            glUniform3fv(p.cameraPosition, 1, glm::value_ptr(eye));
        }
        if (lights) {
            glUniform3fv(p.ambientSky, 1, glm::value_ptr(scene.ambientSky));
            glUniform3fv(p.ambientGround, 1, glm::value_ptr(scene.ambientGround));
            glUniform3fv(p.fogColor, 1, glm::value_ptr(scene.fogColor));
            glUniform3fv(p.fog, 1, glm::value_ptr(scene.fog));
            glUniform1i(p.directionalCount, scene.directional);
            glUniform3fv(p.directionalDirection, 2, glm::value_ptr(scene.directions[0]));
            glUniform3fv(p.directionalColor, 2, glm::value_ptr(scene.directionalColors[0]));
            glUniform1i(p.pointCount, scene.points);
            glUniform4fv(p.pointPositionRange, 4, glm::value_ptr(scene.positionRange[0]));
            glUniform3fv(p.pointColor, 4, glm::value_ptr(scene.pointColors[0]));
        }
        p.uploaded = true;
        p.viewProjectionValue = frame.viewProjection;
        p.cameraPositionValue = eye;
        p.scene = scene;
    }
}

// Gives every batch its place in the stream: the one it had, while it still fits; otherwise every batch
// is laid out afresh, in order, each with a quarter more room than it needs now (a row of bottles comes
// into view a few at a time), and the places of batches no longer drawn are given up.
void Renderer::Impl::PlaceBatches(InstanceStream& stream) {
    size_t needed = 0;
    bool fits = true;
    for (Batch& batch : batches) {
        needed += batch.count;
        const auto it = stream.places.find({batch.mesh, batch.variant});
        if (it == stream.places.end() || it->second.capacity < batch.count) {
            fits = false;
        } else {
            batch.offset = it->second.offset;
        }
    }
    // Many places kept for batches that are gone: start afresh, so the stream stays near what is drawn.
    if (fits && stream.staged.size() <= 2 * needed + 1024) {
        return;
    }
    stream.places.clear();
    size_t end = 0;
    for (Batch& batch : batches) {
        const InstanceStream::Place place{end, batch.count + batch.count / 4 + 4};
        stream.places[{batch.mesh, batch.variant}] = place;
        batch.offset = place.offset;
        end += place.capacity;
    }
    stream.staged.resize(end);
}

// Puts this frame's instances at their places and sends the stream, unless it holds them all already.
void Renderer::Impl::SendInstances(InstanceStream& stream) {
    for (const Batch& batch : batches) {
        std::copy_n(instances.begin() + static_cast<std::ptrdiff_t>(batch.first), batch.count,
                    stream.staged.begin() + static_cast<std::ptrdiff_t>(batch.offset));
    }
    if (stream.staged.empty() || (stream.sent.size() == stream.staged.size() &&
                                  std::memcmp(stream.sent.data(), stream.staged.data(),
                                              stream.staged.size() * sizeof(InstanceData)) == 0)) {
        return;
    }
    stream.sent = stream.staged;
    state.BindArrayBuffer(stream.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream.staged.size() * sizeof(InstanceData)),
                 stream.staged.data(), GL_STREAM_DRAW);
}

void Renderer::Impl::DrawBatches(bool glass, InstanceStream& stream) {
    // Uploads first: they bind buffers of their own.
    for (const Batch& batch : batches) {
        if ((batch.variant == kGlass) == glass) {
            EnsureMesh(*batch.mesh);
        }
    }
    state.Enable(GL_DEPTH_TEST, true);
    state.Enable(GL_CULL_FACE, true);
    state.Enable(GL_BLEND, glass);
    if (glass) {
        state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    state.DepthMask(!glass);
    for (const Batch& batch : batches) {
        if ((batch.variant == kGlass) != glass) {
            continue;
        }
        state.UseProgram(lit[batch.variant].program);
        GpuSlot& gpu = batch.mesh->gpu();
        state.BindVertexArray(VertexArray(*batch.mesh, batch.variant));
        const int index = kVertexArrayName[batch.variant];
        if (gpu.instanceStream[index] != stream.id || gpu.instanceOffset[index] != batch.offset) {
            state.BindArrayBuffer(stream.buffer);
            const size_t base = batch.offset * sizeof(InstanceData);
            const auto at = [&](size_t field) { return reinterpret_cast<void*>(base + field); };
            for (GLuint c = 0; c < 4; ++c) {
                glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                      at(offsetof(InstanceData, model) + c * sizeof(glm::vec4)));
            }
            glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  at(offsetof(InstanceData, baseColor)));
            glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  at(offsetof(InstanceData, emission)));
            for (GLuint c = 0; c < 3; ++c) {
                glVertexAttribPointer(9 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                      at(offsetof(InstanceData, normal) + c * sizeof(glm::vec4)));
            }
            gpu.instanceStream[index] = stream.id;
            gpu.instanceOffset[index] = static_cast<uint32_t>(batch.offset);
        }
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(batch.mesh->indices().size()), GL_UNSIGNED_INT,
                                nullptr, static_cast<GLsizei>(batch.count));
        ++stats.drawCalls;
        ++stats.meshBatches;
        stats.triangles += batch.mesh->triangleCount() * static_cast<int>(batch.count);
    }
}

void Renderer::Impl::DrawParticles(const glm::mat4& view, const glm::mat4& viewProjection) {
    if (alphaParticles.empty() && additiveParticles.empty()) {
        return;
    }
    const glm::mat4 toWorld = glm::inverse(view);
    state.UseProgram(particle);
    held.particleViewProjection.Send(pu.viewProjection, viewProjection);
    held.particleRight.Send(pu.right, glm::vec3(toWorld[0]));
    held.particleUp.Send(pu.up, glm::vec3(toWorld[1]));
    state.Enable(GL_DEPTH_TEST, true);
    state.DepthMask(false);
    state.Enable(GL_CULL_FACE, false);
    state.Enable(GL_BLEND, true);
    state.BindVertexArray(particleVao);
    state.BindArrayBuffer(particleBuffer);
    for (const std::vector<ParticleInstance>* list : {&alphaParticles, &additiveParticles}) {
        if (list->empty()) {
            continue;
        }
        if (list == &additiveParticles) {
            state.BlendFunc(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        } else {
            state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->size() * sizeof(ParticleInstance)), list->data(),
                     GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(list->size()));
        ++stats.drawCalls;
    }
}

void Renderer::Impl::DrawCamera(const Camera& camera, size_t slot) {
    const float aspect = static_cast<float>(targetWidth) / static_cast<float>(targetHeight);
    const glm::mat4 view = camera.ViewMatrix();
    const glm::mat4 viewProjection = camera.ProjectionMatrix(aspect) * view;
    state.DepthMask(true);
    // The frame's own clear has just left black and the far depth: the first camera need not do that again.
    const bool cleared = std::exchange(untouched, false);
    switch (camera.clearFlags) {
    case CameraClear::Skybox:
        // Without a sky material the background is black.
        if (RenderSettings::skybox() == nullptr) {
            if (!cleared) {
                state.ClearColor({0.0f, 0.0f, 0.0f, 1.0f});
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
        } else if (!cleared) {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        break;
    case CameraClear::SolidColor:
        state.ClearColor(
            {camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b, 1.0f});
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
    case CameraClear::DepthOnly:
        if (!cleared) {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        break;
    }
    CullAndUpload(viewProjection, camera.ViewPosition(), slot);
    InstanceStream& stream = streams[std::min<size_t>(slot, std::size(streams) - 1)];
    PlaceBatches(stream);
    SendInstances(stream);
    SetLitState({viewProjection, camera.ViewPosition()});
    timer.Mark(PassTimer::Clear);
    DrawBatches(false, stream);
    timer.Mark(PassTimer::Opaque);
    if (camera.clearFlags == CameraClear::Skybox) {
        DrawSky(viewProjection);
    }
    timer.Mark(PassTimer::Sky);
    DrawBatches(true, stream);
    DrawParticles(view, viewProjection);
    timer.Mark(PassTimer::Glass);
}

void Renderer::Impl::ApplyDepthOfField(const Camera& camera, const DepthOfField& depthOfField, GLuint output) {
    state.Enable(GL_DEPTH_TEST, false);
    state.DepthMask(false);
    state.Enable(GL_BLEND, false);
    state.Enable(GL_CULL_FACE, false);
    state.BindVertexArray(emptyVao);
    const DepthOfField::Lens lens = depthOfField.LensTerms();
    const float maxBlur = std::max(depthOfField.maxBlur, 0.0f);
    // The scene and its half-size copies fill the lower left of targets made at the full size: the
    // share of each texture that holds them, and the largest coordinate that reads only what they hold
    // (1 where they fill it: its edge clamps itself).
    const int halfTextureWidth = (targetWidth + 1) / 2;
    const int halfTextureHeight = (targetHeight + 1) / 2;
    const glm::vec2 sceneUv(static_cast<float>(sceneWidth) / static_cast<float>(targetWidth),
                            static_cast<float>(sceneHeight) / static_cast<float>(targetHeight));
    const glm::vec2 halfUv(static_cast<float>(halfWidth) / static_cast<float>(halfTextureWidth),
                           static_cast<float>(halfHeight) / static_cast<float>(halfTextureHeight));
    const glm::vec2 halfUvMax(UvMax(halfWidth, halfTextureWidth), UvMax(halfHeight, halfTextureHeight));

    state.Viewport(0, 0, halfWidth, halfHeight);
    state.BindFramebuffer(cocFbo);
    state.UseProgram(coc);
    const glm::vec2 nearFar(camera.nearClipPlane, camera.farClipPlane);
    const glm::vec3 lensTerms(lens.focus, lens.coefficient, depthOfField.maxBlur);
    held.cocNearFar.Send(cu.nearFar, nearFar);
    held.cocLens.Send(cu.lens, lensTerms);
    held.cocUvScale.Send(cu.uvScale, sceneUv);
    state.BindTexture(1, sceneDepth);
    state.BindTexture(0, sceneColor);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;

    state.BindFramebuffer(blurFbo);
    state.UseProgram(dof);
    held.dofMaxBlurPixels.Send(du.maxBlurPixels, maxBlur * static_cast<float>(halfHeight));
    held.dofTexel.Send(du.texel, {1.0f / static_cast<float>(halfTextureWidth),
                                  1.0f / static_cast<float>(halfTextureHeight)});
    held.dofUvScale.Send(du.uvScale, halfUv);
    held.dofUvMax.Send(du.uvMax, halfUvMax);
    state.BindTexture(0, cocColor);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;

    // The sharp and the blurred picture are put together at the scene's size: straight into `output` when
    // that is the target's size too, else into the scaled target, which is then scaled up into `output`.
    const GLuint composed = scaled() ? scaledFbo : output;
    state.Viewport(0, 0, sceneWidth, sceneHeight);
    state.BindFramebuffer(composed);
    state.UseProgram(composite);
    held.compositeNearFar.Send(mu.nearFar, nearFar);
    held.compositeLens.Send(mu.lens, lensTerms);
    held.compositeMaxBlurPixels.Send(mu.maxBlurPixels, maxBlur * static_cast<float>(sceneHeight));
    held.compositeUvScale.Send(mu.uvScale, halfUv);
    held.compositeUvMax.Send(mu.uvMax, halfUvMax);
    state.BindTexture(0, sceneColor);
    state.BindTexture(1, sceneDepth);
    state.BindTexture(2, blurColor);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    finalFbo = output;
    if (composed != output) {
        ScaleUp(scaledColor, output);
    }
}

Renderer::Renderer(std::filesystem::path fontDir) : _impl(std::make_unique<Impl>(std::move(fontDir))) {
    _impl->CreateGl();
}

Renderer::~Renderer() { _impl->DestroyGl(); }

bool Renderer::ready() const { return _impl->ready; }

const RenderStats& Renderer::stats() const { return _impl->stats; }

void Renderer::ContextLost() { _impl->ForgetGl(); }

void Renderer::Finish() const { glFinish(); }

void Renderer::ContextRestored() { _impl->CreateGl(); }

void Renderer::SetSceneScale(float scale) { _impl->sceneScale = std::clamp(scale, kMinSceneScale, 1.0f); }

float Renderer::sceneScale() const { return _impl->sceneScale; }

void Renderer::RenderFrame(int drawableWidth, int drawableHeight) {
    Impl& r = *_impl;
    r.stats = {};
    if (!r.ready) {
        return;
    }
    r.timer.BeginFrame();
    if (TakeGpuGarbage(DeleteGarbage) > 0) {
        r.state.Forget();
    }
    r.EnsureTargets();
    r.finalFbo = r.sceneFbo;
    r.state.BindFramebuffer(r.sceneFbo);
    r.state.Viewport(0, 0, r.sceneWidth, r.sceneHeight);
    // A smaller scene's clears clear only its part of the targets.
    r.state.Enable(GL_SCISSOR_TEST, r.scaled());
    if (r.scaled()) {
        r.state.Scissor(0, 0, r.sceneWidth, r.sceneHeight);
    }
    r.state.DepthMask(true);
    r.state.ClearColor({0.0f, 0.0f, 0.0f, 1.0f});
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    r.untouched = true;

    r.CollectItems();
    r.CollectParticles();
    // Lowest depth first, equal depths in the order they were enabled: an insertion sort, which keeps
    // that order and, unlike std::stable_sort, needs no buffer.
    r.cameras.assign(Camera::allCameras().begin(), Camera::allCameras().end());
    for (size_t i = 1; i < r.cameras.size(); ++i) {
        for (size_t j = i; j > 0 && r.cameras[j]->depth < r.cameras[j - 1]->depth; --j) {
            std::swap(r.cameras[j], r.cameras[j - 1]);
        }
    }
    const Camera* focusCamera = nullptr;
    const DepthOfField* depthOfField = nullptr;
    r.lastFrameNumber = r.frameNumber;
    r.frameNumber = ++Impl::s_frames;
    for (size_t slot = 0; slot < r.cameras.size(); ++slot) {
        const Camera* camera = r.cameras[slot];
        r.DrawCamera(*camera, slot);
        if (const auto* d = camera->gameObject().GetComponent<DepthOfField>(); d != nullptr && d->isActiveAndEnabled()) {
            focusCamera = camera;
            depthOfField = d;
        }
    }
    r.state.Enable(GL_SCISSOR_TEST, false);
    // One depth of field for the frame: that of the last camera drawn that has one. Where the window is
    // the target's size, the pass writes straight into it, and the canvases follow, with no copy.
    const bool windowFits = drawableWidth == r.targetWidth && drawableHeight == r.targetHeight;
    if (depthOfField != nullptr) {
        r.ApplyDepthOfField(*focusCamera, *depthOfField, windowFits ? 0 : r.postFbo);
    } else if (r.scaled()) {
        r.ScaleUp(r.sceneColor, windowFits ? 0 : r.postFbo);
    }
    r.timer.Mark(PassTimer::DepthOfField);
    r.framed = true;

    r.state.BindFramebuffer(r.finalFbo);
    r.state.Viewport(0, 0, r.targetWidth, r.targetHeight);
    r.stats.drawCalls += r.ui.Draw(r.targetWidth, r.targetHeight);
    r.stats.uiQuads = r.ui.quadsLastFrame();
    r.timer.Mark(PassTimer::Ui);

    if (drawableWidth > 0 && drawableHeight > 0 && r.finalFbo != 0) {
        const PixelRect fit = FitTarget(r.targetWidth, r.targetHeight, drawableWidth, drawableHeight);
        r.state.BindFramebuffer(0);
        r.state.Viewport(0, 0, drawableWidth, drawableHeight);
        r.state.Enable(GL_SCISSOR_TEST, false);
        // The bars beside the picture, where it does not fill the window.
        if (fit.width != drawableWidth || fit.height != drawableHeight) {
            r.state.ClearColor({0.0f, 0.0f, 0.0f, 1.0f});
            glClear(GL_COLOR_BUFFER_BIT);
        }
        const bool same = fit.width == r.targetWidth && fit.height == r.targetHeight;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.finalFbo);
        glBlitFramebuffer(0, 0, r.targetWidth, r.targetHeight, fit.x, fit.y, fit.x + fit.width, fit.y + fit.height,
                          GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    r.timer.Mark(PassTimer::Window);
    r.timer.EndFrame();
}

std::vector<uint8_t> Renderer::ReadTarget(int& width, int& height) const {
    Impl& r = *_impl;
    width = r.targetWidth;
    height = r.targetHeight;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!r.framed || pixels.empty()) {
        return pixels;
    }
    r.state.BindFramebuffer(r.finalFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba) {
    const size_t row = static_cast<size_t>(width) * 4;
    if (width <= 0 || height <= 0 || rgba.size() != row * static_cast<size_t>(height)) {
        Log::Error("WritePng: " + std::to_string(rgba.size()) + " bytes do not make a " + std::to_string(width) + " x " +
                   std::to_string(height) + " image");
        return false;
    }
    // PNG rows run from the top.
    std::vector<uint8_t> flipped(rgba.size());
    for (int y = 0; y < height; ++y) {
        std::copy_n(rgba.data() + static_cast<size_t>(height - 1 - y) * row, row, flipped.data() + static_cast<size_t>(y) * row);
    }
    if (stbi_write_png(file.c_str(), width, height, 4, flipped.data(), static_cast<int>(row)) == 0) {
        Log::Error("WritePng: cannot write " + file.string());
        return false;
    }
    return true;
}

} // namespace bl
