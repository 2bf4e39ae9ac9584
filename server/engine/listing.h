// Folder listings: the answer for a resolved folder that holds no default
// document and may be listed. HEAD gets the head only; GET the head and the
// page, which is built whole before sending starts, a slice of entries per
// loop turn when the folder is big.
#pragma once

#include "server/engine/dispatch.h"

class CRequestSocket;

DispatchResult ServeListing(CRequestSocket& connection);
