// When a connection may carry another request after an answer (RFC 9112,
// section 9.3), and which answers have no body whatever their head says
// (RFC 9112, section 6.3).
#pragma once

class Request;

// HTTP/1.1 keeps the connection unless the client says "close"; HTTP/1.0
// only when it says "keep-alive"; a request without a version never.
bool ClientKeepsAlive(const Request& request);

// Chunked bodies are HTTP/1.1's: an HTTP/1.0 client reads a body of unknown
// length to the close.
bool ClientTakesChunks(const Request& request);

// The answer to HEAD, and every 1xx, 204 and 304 answer, ends with its head.
bool AnswerHasNoBody(const Request& request, int status);
