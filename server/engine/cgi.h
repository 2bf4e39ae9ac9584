// Runs the files that resolution marks run-as-program (CGI/1.1, RFC 3875):
// listed programs of the scripts folder, and PHP pages through the PHP
// interpreter. The program gets the request in its environment and the
// body on its standard input; once it has exited, its head becomes the
// answer's status line and header lines and the rest of its output the body.
#pragma once

#include "support/unique_fd.h"

class CRequestSocket;

// Begins the run: true when it has begun, false when the answer has been
// written instead (501 for a file that does not run, 500 for a failure).
bool StartProgram(CRequestSocket& connection);

// The program has exited: relays its head and attaches its body.
void AnswerFromProgram(CRequestSocket& connection, UniqueFd output);
