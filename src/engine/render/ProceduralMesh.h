#pragma once
// Our own procedural meshes. Every shape is centred on the origin with its axis along +y unless said
// otherwise; sizes are in world units. Triangles face outwards (see Mesh.h), normals are unit length,
// and texture coordinates run 0..1 around (u) and up (v). GL-free.

#include "engine/render/Mesh.h"

#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace bl {

/// A box with the given edge lengths; flat faces.
std::shared_ptr<Mesh> MakeBox(glm::vec3 size);
/// A flat rectangle in the xz plane facing +y.
std::shared_ptr<Mesh> MakePlane(glm::vec2 size);
/// A cylinder with flat caps; `segments` around (at least 3).
std::shared_ptr<Mesh> MakeCylinder(float radius, float height, int segments = 24);
/// A cone with its base at -height/2 and its tip at +height/2.
std::shared_ptr<Mesh> MakeCone(float radius, float height, int segments = 24);
/// A UV sphere; `rings` from pole to pole (at least 2).
std::shared_ptr<Mesh> MakeSphere(float radius, int segments = 24, int rings = 16);
/// A capsule whose total height (caps included) is `height`; a height below 2 × radius gives a sphere.
std::shared_ptr<Mesh> MakeCapsule(float radius, float height, int segments = 24, int rings = 8);

/// A profile turned about the y axis: points (radius, y) from the bottom of the shape to its top, in
/// the mesh's own space (not centred). Where the profile bends by more than `creaseDegrees` the surface
/// gets a hard edge; elsewhere it is smooth. An end point on the axis (radius 0) closes the shape
/// there. Profiles with fewer than two points or negative radii give an empty mesh (logged).
std::shared_ptr<Mesh> MakeLathe(const std::vector<glm::vec2>& profile, int segments = 24,
                                float creaseDegrees = 35.0f);

} // namespace bl
