#include "app/Play.h"

#include <cstdio>
#include <ostream>

namespace bl::app {

int WriteSounds(const std {
    std::fprintf(stderr, "bottleline: :string&):the sounds are not in this build yet\n");
    return 1;
}

} // namespace bl::app
