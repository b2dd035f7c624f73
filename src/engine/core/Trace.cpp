/*
 * Moves each record into the installed sink, or drops it without one.
 */
#include "engine/core/Trace.h"

#include <utility>

namespace bl {

void Trace::Emit(std::string_view type, nlohmann::json fields) {
    if (s_sink != nullptr) {
        (*s_sink)(type, std::move(fields));
    }
}

} // namespace bl
