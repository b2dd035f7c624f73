#pragma once
// The GL objects that one CPU-side resource (a mesh, a texture) owns in the current GL context, held as
// plain integers so that headers stay free of GL. The renderer fills a slot when it first draws the
// resource; a slot filled in an older context generation (before a context loss) is stale and is filled
// anew. A slot that dies hands its names to the renderer, which deletes them at the start of its next
// frame. Main thread only.

#include <cstddef>
#include <cstdint>

namespace bl {

enum class GpuSlotKind : uint8_t { Mesh, Texture };
/// A mesh's vertex buffer and index buffer at 1 and 2 and its vertex arrays, one for each way the
/// renderer shades it, at 0, 3 and 4 (0 until made); a texture's one name at 0.
constexpr int kGpuSlotNames = 5;

class GpuSlot {
public:
    explicit GpuSlot(GpuSlotKind kind) : _kind(kind) {}
    ~GpuSlot();
    GpuSlot(const GpuSlot&) = delete;
    GpuSlot& operator=(const GpuSlot&) = delete;

    /// True when the names belong to the current context and were made from `version` of the data.
    bool Valid(uint64_t version) const;
    /// Records names made now, in the current context, from `version` of the data.
    void Fill(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint64_t version);
    void Fill(uint32_t a, uint32_t b, uint32_t c, uint64_t version) { Fill(a, b, c, 0, version); }
    /// Adds a name made later in the same context to a filled slot (a mesh's further vertex array).
    void SetName(int i, uint32_t name);
    /// Hands live names to the renderer's deletion queue and empties the slot.
    void Release();

    GpuSlotKind kind() const { return _kind; }
    uint32_t name(int i) const { return _names[i]; }
    bool filled() const { return _generation != 0; }

    /// What each of a mesh's vertex arrays (by its name's index) reads its per-instance data from: the
    /// renderer's stream (by its own number, never 0) and the first instance there; 0 until the renderer
    /// points it. Renderer only.
    uint64_t instanceStream[kGpuSlotNames]{};
    uint32_t instanceOffset[kGpuSlotNames]{};

    /// The current context generation: 0 never names a context; it grows with every context loss.
    static uint32_t CurrentGeneration();
    /// Forgets every name of every slot: the context that held them is gone.
    static void InvalidateAll();

private:
    void ForgetInstances();

    GpuSlotKind _kind;
    uint32_t _generation = 0;
    uint64_t _version = 0;
    uint32_t _names[kGpuSlotNames] = {0, 0, 0, 0, 0};
};

/// Names waiting for deletion, in the current context; the renderer drains it. Renderer only.
struct GpuGarbage {
    GpuSlotKind kind;
    uint32_t names[kGpuSlotNames];
};
/// Hands every queued entry to `consume`, then empties the queue. Returns how many there were.
size_t TakeGpuGarbage(void (*consume)(const GpuGarbage&));

} // namespace bl
