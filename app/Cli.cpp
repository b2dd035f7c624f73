#include "app/Cli.h"

#include <cstdio>

namespace bl::app {

int RunCommandLine(int, char**) {
    std::fprintf(stderr, "bottleline: the command line is being assembled\n");
    return 1;
}

} // namespace bl::app
