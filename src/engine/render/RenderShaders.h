#pragma once
// The renderer's GLSL ES 3.00 programs. Renderer only.

namespace bl::shaders {

// Lit meshes, drawn instanced: per instance the model matrix (attributes 3 to 6), the material's base
// colour (7), its emission with the unlit flag in w (8), and the normal matrix's columns (9 to 11) with the
// roughness in the first one's w, so that one draw covers every material of a mesh. The sources below
// have no #version line: the renderer puts it, and the defines of a variant, before kLitCommon:
// TRANSPARENT for glass (its rim), VERTEX_LIT for small pieces, which are lit per vertex, since at their
// size on the screen that looks the same and a pixel costs a fraction. Large pieces take their ambient
// and directional diffuse light from the vertices too (on a flat face it is the same everywhere) and
// work the highlights and the point lights out per pixel.
inline constexpr const char* kLitCommon = R"(
precision highp float;
precision highp int;
uniform vec3 uCameraPosition;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uDirectionalCount;
uniform vec3 uDirectionalDirection[2];
uniform vec3 uDirectionalColor[2];
uniform int uPointCount;
uniform vec4 uPointPositionRange[4];
uniform vec3 uPointColor[4];

// pow(x, n) for a highlight: (1 - n(1 - x)/4)^4 follows it closely where it is bright and reaches 0
// where it is dark, without pow's exp2 and log2 (software GL works those out as polynomials).
float Highlight(float x, float n) {
    float t = max(1.0 - n * 0.25 * (1.0 - x), 0.0);
    t *= t;
    return t * t;
}

void AddLight(vec3 n, vec3 v, vec3 l, vec3 radiance, float shininess, float strength, inout vec3 diffuse,
              inout vec3 specular) {
    float d = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float s = d > 0.0 ? Highlight(max(dot(n, h), 0.0), shininess) * strength : 0.0;
    diffuse += radiance * d;
    specular += radiance * s;
}

// The ambient and directional light falling on a surface of unit normal n, which does not change
// across a flat face: to be multiplied by the base colour.
vec3 FlatDiffuse(vec3 n) {
    vec3 diffuse = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    for (int i = 0; i < uDirectionalCount; ++i) {
        diffuse += uDirectionalColor[i] * max(dot(n, -uDirectionalDirection[i]), 0.0);
    }
    return diffuse;
}

// The light falling on point p with unit normal n seen along unit v: `diffuse` to be multiplied by the
// base colour, `specular` to be added. `diffuse` comes in with FlatDiffuse(n) and only the point lights'
// diffuse is added to it; `specular` is every light's.
void Lighting(vec3 p, vec3 n, vec3 v, float roughness, inout vec3 diffuse, out vec3 specular) {
    float shininess = mix(96.0, 6.0, roughness);
    float strength = (1.0 - roughness) * 0.6;
    specular = vec3(0.0);
    // Loops to the counts rather than to the array sizes: software GL leaves a loop once it is done,
    // but works out both sides of a branch.
    for (int i = 0; i < uDirectionalCount; ++i) {
        vec3 l = -uDirectionalDirection[i];
        float s = dot(n, l) > 0.0 ? Highlight(max(dot(n, normalize(l + v)), 0.0), shininess) * strength : 0.0;
        specular += uDirectionalColor[i] * s;
    }
    for (int i = 0; i < uPointCount; ++i) {
        vec3 toLight = uPointPositionRange[i].xyz - p;
        float d = length(toLight);
        float fade = clamp(1.0 - d / uPointPositionRange[i].w, 0.0, 1.0);
        AddLight(n, v, toLight / max(d, 1e-4), uPointColor[i] * (fade * fade), shininess, strength, diffuse,
                 specular);
    }
}
)";

inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aBaseColor;
layout(location = 8) in vec4 aEmission;
layout(location = 9) in vec4 aNormal0;
layout(location = 10) in vec4 aNormal1;
layout(location = 11) in vec4 aNormal2;
uniform mat4 uViewProjection;
flat out vec4 vBaseColor;
flat out vec4 vEmission;
#ifdef VERTEX_LIT
out vec3 vDiffuse;
out vec3 vSpecular;
out float vEyeDistance;
#else
out vec3 vWorld;
out vec3 vNormal;
out vec3 vFlatDiffuse;
flat out float vRoughness;
#endif
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    vec3 normal = mat3(aNormal0.xyz, aNormal1.xyz, aNormal2.xyz) * aNormal;
    vBaseColor = aBaseColor;
    vEmission = aEmission;
#ifdef VERTEX_LIT
    vec3 toEye = uCameraPosition - world.xyz;
    vEyeDistance = length(toEye);
    vec3 n = normalize(normal);
    vDiffuse = FlatDiffuse(n);
    Lighting(world.xyz, n, toEye / max(vEyeDistance, 1e-4), aNormal0.w, vDiffuse, vSpecular);
#else
    vWorld = world.xyz;
    vNormal = normal;
    vFlatDiffuse = FlatDiffuse(normalize(normal));
    vRoughness = aNormal0.w;
#endif
    gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kLitFragment = R"(
flat in vec4 vBaseColor;
flat in vec4 vEmission;
#ifdef VERTEX_LIT
in vec3 vDiffuse;
in vec3 vSpecular;
in float vEyeDistance;
#else
in vec3 vWorld;
in vec3 vNormal;
in vec3 vFlatDiffuse;
flat in float vRoughness;
#endif
uniform vec3 uFogColor;
uniform vec3 uFog; // start, end, enabled
out vec4 fragColor;

void main() {
    vec3 color;
    float alpha = 1.0;
#ifdef VERTEX_LIT
    float eyeDistance = vEyeDistance;
    vec3 diffuse = vDiffuse;
    vec3 specular = vSpecular;
#else
    vec3 toEye = uCameraPosition - vWorld;
    float eyeDistance = length(toEye);
    vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
    vec3 v = toEye / max(eyeDistance, 1e-4);
    vec3 diffuse = vFlatDiffuse;
    vec3 specular;
    Lighting(vWorld, n, v, vRoughness, diffuse, specular);
#endif
    if (vEmission.w > 0.5) {
        color = vBaseColor.rgb + vEmission.rgb;
        alpha = vBaseColor.a;
    } else {
        color = vBaseColor.rgb * diffuse + specular + vEmission.rgb;
#ifdef TRANSPARENT
        // Glass: more opaque and brighter where it is seen edge-on.
        float rim = 1.0 - max(dot(n, v), 0.0);
        rim = rim * rim * rim;
        alpha = clamp(vBaseColor.a + rim * 0.6, 0.0, 1.0);
        color += rim * 0.35;
#endif
    }
    if (uFog.z > 0.5) {
        float f = clamp((eyeDistance - uFog.x) / max(uFog.y - uFog.x, 1e-4), 0.0, 1.0);
        color = mix(color, uFogColor, f);
    }
    fragColor = vec4(color, alpha);
}
)";

// A full-screen triangle; vUv runs 0..1 over the target.
inline constexpr const char* kFullScreenVertex = R"(#version 300 es
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// The procedural sky: a gradient from the ground through the horizon to the top, a sun, and clouds,
// all turned about the vertical axis by _Rotation degrees.
inline constexpr const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform mat4 uInverseViewProjection;
uniform float uRotation;
uniform float uExposure;
uniform vec3 uSunDirection;
uniform float uSunSize;
uniform float uCloudCover;
uniform vec3 uTopColor;
uniform vec3 uHorizonColor;
uniform vec3 uGroundColor;
uniform vec3 uSunColor;
uniform vec3 uCloudColor;
out vec4 fragColor;

float Hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float Noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), u.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0, 1.0)), u.x), u.y);
}
float Clouds(vec2 p) {
    float sum = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += Noise(p) * amplitude;
        p *= 2.03;
        amplitude *= 0.5;
    }
    return sum;
}

void main() {
    vec4 farPoint = uInverseViewProjection * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec4 nearPoint = uInverseViewProjection * vec4(vUv * 2.0 - 1.0, -1.0, 1.0);
    vec3 dir = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
    float a = radians(uRotation);
    dir = vec3(cos(a) * dir.x - sin(a) * dir.z, dir.y, sin(a) * dir.x + cos(a) * dir.z);
    vec3 color = dir.y >= 0.0 ? mix(uHorizonColor, uTopColor, pow(clamp(dir.y, 0.0, 1.0), 0.55))
                              : mix(uHorizonColor, uGroundColor, pow(clamp(-dir.y * 4.0, 0.0, 1.0), 0.5));
    float sunAngle = acos(clamp(dot(dir, uSunDirection), -1.0, 1.0));
    color += uSunColor * (smoothstep(uSunSize, uSunSize * 0.8, sunAngle) + 0.35 * exp(-sunAngle * 6.0));
    if (dir.y > 0.0) {
        vec2 plane = dir.xz / (dir.y + 0.12) * 1.6;
        float c = smoothstep(1.0 - uCloudCover, 1.0 - uCloudCover + 0.35, Clouds(plane));
        color = mix(color, uCloudColor, c * smoothstep(0.0, 0.12, dir.y) * 0.85);
    }
    fragColor = vec4(color * uExposure, 1.0);
}
)";

// Depth of field, in three passes, the costly gather at half the target's size. The first makes a
// half-size copy of the scene's colour (each texel the mean of four) with each texel's blur radius (its
// circle of confusion, as a fraction of the largest) in alpha, so that the gather reads one texture per
// tap and works no depth out again. The last puts the blurred copy together with the sharp scene at full
// size, pixel by pixel by the pixel's own blur, so that what is in focus keeps every pixel's detail.
inline constexpr const char* kCircleOfConfusionFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform vec2 uNearFar;
uniform vec3 uLens; // focus distance, coefficient, largest blur (fraction of the height)
// The part of the texture read (uColor's here, uBlurred's in the composite) that holds the picture:
// the scene may fill only the lower left of its targets.
uniform vec2 uUvScale;
#ifdef COMPOSITE
uniform sampler2D uBlurred;
uniform float uMaxBlurPixels;
// The largest coordinate that reads no texel outside that part.
uniform vec2 uUvMax;
#endif
out vec4 fragColor;
float Blur(float depth) {
    float z = depth * 2.0 - 1.0;
    float n = uNearFar.x;
    float f = uNearFar.y;
    float d = 2.0 * n * f / (f + n - z * (f - n));
    float r = (d - uLens.x) * uLens.y / max(d, 1e-4);
    return clamp(abs(r) / max(uLens.z, 1e-6), 0.0, 1.0);
}
void main() {
#ifdef COMPOSITE
    // Unfiltered fetches where a pixel reads its own texel: software GL skips the filtering then.
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 sharp = texelFetch(uColor, texel, 0).rgb;
    vec3 blurred = textureLod(uBlurred, min(vUv * uUvScale, uUvMax), 0.0).rgb;
    // A blur of under half a pixel is the sharp picture; from one pixel on, the blurred one.
    float blur = Blur(texelFetch(uDepth, texel, 0).r) * uMaxBlurPixels;
    fragColor = vec4(mix(sharp, blurred, smoothstep(0.5, 1.0, blur)), 1.0);
#else
    // vUv is the corner shared by four texels of the full-size target: one linear fetch is their mean.
    fragColor = vec4(textureLod(uColor, vUv * uUvScale, 0.0).rgb, Blur(texelFetch(uDepth, ivec2(gl_FragCoord.xy) * 2, 0).r));
#endif
}
)";

// The gather: a disc of taps as wide as the pixel's circle of confusion; a neighbour counts where its own
// blur reaches this pixel, so sharp things do not bleed into their blurred surroundings. The taps run on
// a golden-angle spiral, evenly spread over the disc by area: 8 for a blur of a pixel or two (more would
// only read the same texels again), 20 for wider ones, none for a sharp pixel. A loop of the pixel's own
// length rather than branches, since software GL runs both sides of a branch but leaves a loop once every
// pixel of a block is done.
inline constexpr const char* kDepthOfFieldFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uColorBlur;
uniform float uMaxBlurPixels;
uniform vec2 uTexel;
// The lower left part of the texture that holds the picture, and the largest coordinate that reads no
// texel outside it.
uniform vec2 uUvScale;
uniform vec2 uUvMax;
out vec4 fragColor;

const float kGoldenAngle = 2.39996323;
const mat2 kTurn = mat2(cos(kGoldenAngle), sin(kGoldenAngle), -sin(kGoldenAngle), cos(kGoldenAngle));

void main() {
    vec2 uv = vUv * uUvScale;
    vec4 centre = textureLod(uColorBlur, uv, 0.0);
    float own = centre.a * uMaxBlurPixels;
    vec4 sum = vec4(centre.rgb, 1.0);
    int taps = own > 2.5 ? 20 : (own > 0.5 ? 8 : 0);
    float perTap = 1.0 / float(max(taps, 1));
    vec2 direction = vec2(1.0, 0.0);
    for (int i = 0; i < taps; ++i) {
        float r = sqrt((float(i) + 0.5) * perTap) * own;
        vec4 tap = textureLod(uColorBlur, min(uv + direction * r * uTexel, uUvMax), 0.0);
        float w = clamp(tap.a * uMaxBlurPixels - r + 1.0, 0.0, 1.0);
        sum += vec4(tap.rgb * w, w);
        direction = kTurn * direction;
    }
    fragColor = vec4(sum.rgb / sum.a, 1.0);
}
)";

// A scene drawn smaller than the target, scaled up to fill it: it fills the lower left part of its texture
// (uUvScale), and no coordinate past uUvMax reads beyond that part.
inline constexpr const char* kScaleUpFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uColor;
uniform vec2 uUvScale;
uniform vec2 uUvMax;
out vec4 fragColor;
void main() {
    fragColor = textureLod(uColor, min(vUv * uUvScale, uUvMax), 0.0);
}
)";

// Camera-facing soft discs, one instance per particle: position and size, colour.
inline constexpr const char* kParticleVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPositionSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec3 world = aPositionSize.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * aPositionSize.w * 0.5;
    vCorner = aCorner;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

inline constexpr const char* kParticleFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float edge = 1.0 - smoothstep(0.45, 1.0, length(vCorner));
    fragColor = vec4(vColor.rgb, vColor.a * edge);
}
)";

// The canvases: screen-pixel quads from one atlas.
inline constexpr const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

} // namespace bl::shaders
