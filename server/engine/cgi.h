// Programs and PHP pages run through CGI: a request resolved as
// run-as-program (or any POST with a body) starts one here.
#pragma once

class CRequestSocket;

// True when the program run has begun; its answer follows once the program
// has ended. False when the answer has been written instead.
bool StartProgram(CRequestSocket& connection);
