#pragma once
// The game's icon, painted by our own code at any size: a tall wine bottle and a round water bottle on
// a wine-red tile. The desktop's icon theme, the window and the browser build's manifest all take it
// from here (`bottleline icons`). CPU only.

#include <cstdint>
#include <vector>

namespace bl::content::art {

enum class IconShape {
    /// A rounded tile with a clear margin, for icon themes and the window.
    Tile,
    /// The background filling the whole square and the bottles inside its middle 80 %, for launchers
    /// that cut the icon to a shape of their own (a web manifest's "maskable" icon).
    Maskable,
};

/// RGBA8 pixels of a `size` × `size` icon, straight alpha, bottom row first. `size` 1..4096.
std::vector<uint8_t> PaintIcon(int size, IconShape shape = IconShape::Tile);

} // namespace bl::content::art
