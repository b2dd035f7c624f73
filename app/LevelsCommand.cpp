#include "app/Play.h"

#include <cstdio>
#include <ostream>

namespace bl::app {

int PrintLevels(std::ostream&) {
    std::fprintf(stderr, "bottleline: the level table is not in this build yet\n");
    return 1;
}

} // namespace bl::app
