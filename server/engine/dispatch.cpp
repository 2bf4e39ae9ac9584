#include "server/engine/dispatch.h"

#include "server/engine/request_socket.h"

DispatchResult Dispatch(CRequestSocket& connection)
{
    // Nothing is published yet: every path is unknown.
    connection.WriteStatusAnswer(404);
    connection.HandOver();
    return DispatchResult::Answered;
}
