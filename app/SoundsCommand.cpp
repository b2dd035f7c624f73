#include "app/Play.h"

#include <cstdio>
#include <ostream>

namespace bl::app {

int WriteSounds(const std::string&) {
    std::fprintf(stderr, "bottleline: the sounds are not in this build yet\n");
    return 1;
}

} // namespace bl::app
