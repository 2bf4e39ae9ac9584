// Folder listings: the answer for a resolved folder that holds no default
// document and may be listed, as the classic page, the table page or JSON,
// or, asked for with "download=zip", as one ZIP archive (folder_archive.h).
// HEAD gets the head only; GET the head and the listing. The folder is read
// a slice of entries per loop turn when it is big; then a listing that fits
// one piece goes out with its length, and a longer one is written while the
// client takes it.
#pragma once

#include "server/engine/dispatch.h"
#include "support/unique_fd.h"

class Answer;

// `folder` is the place resolution opened and judged; the entries are read
// from it, not from the folder's name.
DispatchResult ServeListing(Answer& answer, UniqueFd folder);
