// A folder and everything below it as one ZIP archive ("?download=zip"),
// made while the client takes it: a piece per writable notice, files stored
// as they are read, so memory holds one piece and the archive's directory.
//
// The archive holds exactly what the visitor could fetch one file at a
// time: every file and folder below is judged as a request for it would be,
// with the same credentials, so names beginning with ".", refused folders,
// pages that would run (PHP) and links that lead somewhere refused stay
// out, and so do the folders a listing hides. A protected folder inside
// is taken only when the credentials sent for this request open it; there
// is no asking for them halfway through an archive. A client that goes
// away ends the walk: the body, and with it every open file, is dropped
// with the connection.
#pragma once

#include "server/engine/dispatch.h"
#include "server/engine/listing_reader.h"
#include "support/unique_fd.h"

class Answer;

// `folder` is the requested folder as resolution opened and judged it;
// `hidden` the folders a listing leaves out.
DispatchResult ServeFolderArchive(Answer& answer, UniqueFd folder, HiddenFolders hidden);
