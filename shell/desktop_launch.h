// The desktop program lives in a binary of its own beside this one, so that
// the headless server never loads Qt (whose libraries alone would multiply
// its resident memory) and keeps its statically linked C++ runtime.
#pragma once

// Replaces this process by `program` from the executable's own folder with
// the same arguments; returns only when that fails (errno is set).
void ExecSibling(const char* program, char** argv);
