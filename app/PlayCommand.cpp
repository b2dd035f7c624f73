#include "app/Play.h"

#include <cstdio>
#include <ostream>

namespace bl::app {

int RunPlay(const PlayOptions&) {
    std::fprintf(stderr, "bottleline: this build has no window yet; try 'bottleline sim --help'\n");
    return 1;
}

} // namespace bl::app
