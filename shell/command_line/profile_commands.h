// What the command line does to the profile: the account and blocking
// commands, which change a data file and end the program, and the values
// it sets for the run about to start.
#pragma once

#include "shell/command_line/command_line.h"

#include <cstdio>

// Runs the profile command; the exit status (0 done, 1 failed), with what
// happened told on `out` and `err`.
int RunProfileCommand(const CommandLineOptions& options, std::FILE* out, std::FILE* err);

// The command line's values for this run only (port, address, root, camera).
void ApplyRunOptions(const CommandLineOptions& options);
