#include "app/Play.h"

#include <cstdio>
#include <ostream>

namespace bl::app {

int RunShot(const SimOptions&, double, const std::string&) {
    std::fprintf(stderr, "bottleline: this build cannot render yet\n");
    return 1;
}

} // namespace bl::app
