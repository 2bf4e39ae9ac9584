// Folder listings: the answer for a resolved folder that holds no default
// document and may be listed. HEAD gets the head only; GET the head and the
// page, which is built whole before sending starts (so that its length is
// known), a slice of entries per loop turn when the folder is big.
#pragma once

#include "server/engine/dispatch.h"
#include "support/unique_fd.h"

class Answer;

// `folder` is the place resolution opened and judged; the entries are read
// from it, not from the folder's name.
DispatchResult ServeListing(Answer& answer, UniqueFd folder);
