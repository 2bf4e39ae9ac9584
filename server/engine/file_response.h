// The answer for a resolved plain file to GET and HEAD: validators,
// conditional requests, one open-ended byte range, and the file's bytes
// attached to the connection, which sends them without copying.
#pragma once

#include "support/unique_fd.h"

#include <sys/stat.h>

class Answer;

// `file` is what resolution opened and judged, `st` its status then. True
// when the file is attached for streaming; false when the answer is
// complete (HEAD, 304, a small body copied behind the head) or failed (503
// when the file could not be opened or is no plain file; not handed over).
bool ServeFile(Answer& answer, UniqueFd file, const struct stat& st);
