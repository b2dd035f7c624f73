/*
 * Answers play, shot, levels and sounds with a line on stderr and status 1. LevelsCommand.cpp
 * defines PrintLevels too, so a binary can link only one of the two files.
 */
#include "app/Play.h"

#include <cstdio>
#include <ostream>

namespace bl::app {

int RunPlay(const PlayOptions&) {
    std::fprintf(stderr, "bottleline: this build has no window yet; try 'bottleline sim --help'\n");
    return 1;
}

int RunShot(const SimOptions&, double, const std::string&) {
    std::fprintf(stderr, "bottleline: this build cannot render yet\n");
    return 1;
}

int PrintLevels(std::ostream&) {
    std::fprintf(stderr, "bottleline: the level table is not in this build yet\n");
    return 1;
}

int WriteSounds(const std::string&) {
    std::fprintf(stderr, "bottleline: the sounds are not in this build yet\n");
    return 1;
}

} // namespace bl::app
