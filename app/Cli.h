#pragma once
// The bottleline command line: play, sim, shot, prefs, levels, sounds.

namespace bl::app {

/// Parses the command line and runs the chosen command; returns the process exit status
/// (0 success, 1 runtime failure, 2 bad usage or input).
int RunCommandLine(int argc, char** argv);

} // namespace bl::app
