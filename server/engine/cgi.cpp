#include "server/engine/cgi.h"

#include "server/engine/request_socket.h"

bool StartProgram(CRequestSocket& connection)
{
    // Programs cannot run yet.
    connection.WriteStatusAnswer(500);
    return false;
}
