/*
 * Hands the arguments to RunCommandLine and returns its exit status.
 */
#include "app/Cli.h"

int main(int argc, char** argv) { return bl::app::RunCommandLine(argc, argv); }
