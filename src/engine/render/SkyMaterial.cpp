/*
 * Keeps floats and colours in two separate lists of name and value pairs, searched from the front
 * by exact name. The constructor seeds both; setters overwrite a match or append, so a name occurs
 * at most once per list, and nothing is removed.
 */
#include "engine/render/SkyMaterial.h"

#include <algorithm>

namespace bl {
namespace {

// `T` deduces as const in the getters and mutable in the setters, so one search yields a read-only
// or a writable iterator.
template <typename T>
auto FindNamed(T& list, std::string_view name) {
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == name; });
}

} // namespace

SkyMaterial::SkyMaterial() {
    // Without its entry here, "_Exposure" would read as GetFloat's fallback 0, not 1.
    _floats = {{"_Rotation", 0.0f},      {"_Exposure", 1.0f}, {"_SunAzimuth", 20.0f},
               {"_SunElevation", 8.0f},  {"_SunSize", 0.05f}, {"_CloudCover", 0.45f}};
    _colors = {{"_TopColor", {0.16f, 0.22f, 0.45f, 1.0f}},  {"_HorizonColor", {0.98f, 0.62f, 0.38f, 1.0f}},
               {"_GroundColor", {0.20f, 0.14f, 0.12f, 1.0f}}, {"_SunColor", {1.0f, 0.85f, 0.6f, 1.0f}},
               {"_CloudColor", {1.0f, 0.78f, 0.66f, 1.0f}}};
}

// Tells a stored 0 from a missing name, which GetFloat cannot.
bool SkyMaterial::HasFloat(std::string_view name) const { return FindNamed(_floats, name) != _floats.end(); }

float SkyMaterial::GetFloat(std::string_view name) const {
    const auto it = FindNamed(_floats, name);
    return it != _floats.end() ? it->second : 0.0f;
}

void SkyMaterial::SetFloat(std::string_view name, float value) {
    if (auto it = FindNamed(_floats, name); it != _floats.end()) {
        it->second = value;
    } else {
        // Copies the name, as the view's characters may not outlive the call.
        _floats.emplace_back(std::string(name), value);
    }
}

bool SkyMaterial::HasColor(std::string_view name) const { return FindNamed(_colors, name) != _colors.end(); }

glm::vec4 SkyMaterial::GetColor(std::string_view name) const {
    const auto it = FindNamed(_colors, name);
    // The fallback is opaque: alpha is 1, not 0.
    return it != _colors.end() ? it->second : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

void SkyMaterial::SetColor(std::string_view name, glm::vec4 value) {
    if (auto it = FindNamed(_colors, name); it != _colors.end()) {
        it->second = value;
    } else {
        _colors.emplace_back(std::string(name), value);
    }
}

} // namespace bl
