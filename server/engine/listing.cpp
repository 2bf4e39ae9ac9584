#include "server/engine/listing.h"

#include "server/engine/request_socket.h"

void ServeListing(CRequestSocket& connection)
{
    // Listings are not built yet: a listable folder is not found.
    connection.WriteStatusAnswer(404);
    connection.HandOver();
}
