#pragma once
// The sky's material: named float and colour properties that the sky pass reads every frame. Floats:
// "_Rotation" (the sky's turn about the vertical axis, degrees, any value), "_Exposure" (brightness
// factor), "_SunAzimuth" and "_SunElevation" (degrees), "_SunSize" (angular radius, radians),
// "_CloudCover" (0 clear .. 1 overcast). Colours: "_TopColor", "_HorizonColor", "_GroundColor",
// "_SunColor", "_CloudColor". Other names may be set and read back but draw nothing. GL-free.
// Main thread only.

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bl {

class SkyMaterial {
public:
    /// A warm evening sky with every property above at its default.
    SkyMaterial();

    bool HasFloat(std::string_view name) const;
    /// The float named `name`, or 0 when there is none.
    float GetFloat(std::string_view name) const;
    /// Sets (or adds) the float named `name`.
    void SetFloat(std::string_view name, float value);

    bool HasColor(std::string_view name) const;
    /// The colour named `name`, or black when there is none.
    glm::vec4 GetColor(std::string_view name) const;
    void SetColor(std::string_view name, glm::vec4 value);

private:
    std::vector<std::pair<std::string, float>> _floats;
    std::vector<std::pair<std::string, glm::vec4>> _colors;
};

} // namespace bl
