/*
 * Exposes httplib's processing of a single request to callers that own the connections.
 */
#include "HttpRoutes.h"

bool HttpRoutes::answerOne(httplib::Stream &stream, bool lastOnConnection, bool &clientClosing)
{
    clientClosing = false;
    return process_request(stream, lastOnConnection, clientClosing, nullptr);
}
