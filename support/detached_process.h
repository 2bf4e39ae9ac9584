// Starting a program that lives on by itself (a viewer, an editor): no
// shell, no wait for it, and no zombie left behind when it ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Splits a command line into words the way a shell would, without running
// one: blanks and tabs separate words; single quotes keep everything up to
// the next single quote; double quotes keep blanks, and inside them and
// outside quotes a backslash takes the next character as it is.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

struct DetachedStart {
    pid_t pid = -1;  // the started process, or -1
    int error = 0;   // errno of the failure; 0 on success
    explicit operator bool() const { return pid > 0; }
};

// Starts words[0] (searched in PATH when it holds no "/") with the rest as
// its arguments, in a session of its own, with default signal handling, an
// empty signal mask and standard input from /dev/null. A background thread
// reaps it when it ends. A program that cannot be found or run is a failure.
DetachedStart StartDetached(const std::vector<std::string>& words);
