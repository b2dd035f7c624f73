/*
 * Ties GL names to a context generation and queues them for deletion when a slot lets go. Fill
 * stamps a slot with the current generation, and InvalidateAll raises that number, which makes
 * every filled slot stale without visiting it.
 */
#include "engine/render/GpuSlot.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace bl {
namespace {

uint32_t s_generation = 1;

std::vector<GpuGarbage>& Garbage() {
    // Never destroyed: a resource held in a static may die after everything else.
    static auto* garbage = new std::vector<GpuGarbage>();
    return *garbage;
}

} // namespace

GpuSlot::~GpuSlot() { Release(); }

bool GpuSlot::Valid(uint64_t version) const { return _generation == s_generation && _version == version; }

void GpuSlot::Fill(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint64_t version) {
    // Queues the names of an earlier fill before they are overwritten and lost.
    Release();
    _names[0] = a;
    _names[1] = b;
    _names[2] = c;
    _names[3] = d;
    _names[4] = 0;
    _version = version;
    _generation = s_generation;
    ForgetInstances();
}

void GpuSlot::Release() {
    // Names of a lost context are gone with it; only live ones need deleting.
    if (_generation == s_generation) {
        Garbage().push_back({_kind, {_names[0], _names[1], _names[2], _names[3], _names[4]}});
    }
    // Generation 0 marks the slot empty, so a second Release queues nothing.
    _generation = 0;
    std::fill(std::begin(_names), std::end(_names), 0u);
    ForgetInstances();
}

void GpuSlot::SetName(int i, uint32_t name) {
    if (_generation == s_generation) {
        _names[i] = name;
        instanceStream[i] = 0;
        instanceOffset[i] = 0;
    }
}

void GpuSlot::ForgetInstances() {
    std::fill(std::begin(instanceStream), std::end(instanceStream), uint64_t{0});
    std::fill(std::begin(instanceOffset), std::end(instanceOffset), 0u);
}

uint32_t GpuSlot::CurrentGeneration() { return s_generation; }

void GpuSlot::InvalidateAll() {
    ++s_generation;
    // The queued names belonged to the lost context; in a new one the same numbers may name other
    // objects.
    Garbage().clear();
}

size_t TakeGpuGarbage(void (*consume)(const GpuGarbage&)) {
    std::vector<GpuGarbage>& garbage = Garbage();
    for (const GpuGarbage& g : garbage) {
        // The callback must not release a filled slot: that would grow the vector being iterated.
        consume(g);
    }
    const size_t taken = garbage.size();
    garbage.clear();
    return taken;
}

} // namespace bl
