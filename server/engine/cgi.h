// Runs the files that resolution marks run-as-program (CGI/1.1, RFC 3875):
// listed programs of the scripts folder, and PHP pages through the PHP
// interpreter. The program gets the request in its environment and the
// body on its standard input; once it has exited, its head becomes the
// answer's status line and header lines and the rest of its output the body.
#pragma once

#include "support/process.h"
#include "support/unique_fd.h"

class Answer;
class Request;
class ServerContext;

// Whether the request's program may run: false when the answer has been
// written instead (501 for a file that does not run, 500 for a PHP page
// while PHP is off).
bool ProgramMayRun(Answer& answer);

// What starts the program, made once its body is whole, so that
// CONTENT_LENGTH tells the length of a chunked body too.
SpawnPlan ProgramPlan(const Request& request, const ServerContext& document);

// The program has exited: relays its head and attaches its body, which the
// connection frames as the head says.
void AnswerFromProgram(Answer& answer, UniqueFd output);
