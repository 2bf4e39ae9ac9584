#include "server/engine/dispatch.h"

#include "server/engine/cgi.h"
#include "server/engine/file_response.h"
#include "server/engine/listing.h"
#include "server/engine/refused_folders.h"
#include "server/engine/connection.h"
#include "server/engine/resolve.h"
#include "server/engine/server_context.h"

namespace {

// `judged` is the program's file as resolution opened it.
DispatchResult RunProgram(Connection& connection, const UniqueFd& judged)
{
    // One that could not be opened could not be judged either: it is
    // answered as a file that cannot be opened.
    if (connection.request().executable.runAsProgram && !judged) {
        connection.WriteStatusAnswer(503);  // not handed over, as the file responder does
        return DispatchResult::Answered;
    }
    return StartProgram(connection) ? DispatchResult::ProgramStarted : DispatchResult::Answered;
}

void AnswerWithStatus(Connection& connection, int status)
{
    connection.WriteStatusAnswer(status);
    connection.HandOver();
}

}  // namespace

DispatchResult Dispatch(Connection& connection)
{
    Request& request = connection.request();
    ServerContext& document = connection.document();
    Resolution resolution = Resolve(request, document.Site(), document.EverythingIsPasswordProtected(),
                                    RefusedFolders::OfThisProcess());
    request.status = resolution.status;
    if (request.status != 200) {
        AnswerWithStatus(connection, request.status);
        return DispatchResult::Answered;
    }
    bool folder = NamesFolder(request);
    if (folder) {
        if (WriteDefaultDocumentRedirect(connection)) {
            connection.HandOver();
            return DispatchResult::Answered;
        }
        if (!request.listingGranted) {
            AnswerWithStatus(connection, 404);
            return DispatchResult::Answered;
        }
    }

    if (request.BodyFollows()) {
        if (request.methodCode == MethodCode::Post)
            return RunProgram(connection, resolution.target);
        connection.WriteStatusAnswer(501);  // not handed over; the body is never read
        return DispatchResult::Answered;
    }
    if (request.methodCode == MethodCode::Post && request.executable.runAsProgram) {
        // A program is told its body's length: a POST that gives none is
        // asked for one rather than left without an answer.
        if (request.lengthGiven)
            return RunProgram(connection, resolution.target);
        AnswerWithStatus(connection, 411);
        return DispatchResult::Answered;
    }
    if (request.methodCode != MethodCode::Get && request.methodCode != MethodCode::Head) {
        // Closing without a word would leave the client guessing.
        connection.WriteStatusAnswer(501);  // not handed over, as above
        return DispatchResult::Answered;
    }
    if (request.executable.runAsProgram)
        return RunProgram(connection, resolution.target);
    if (folder)
        return ServeListing(connection, std::move(resolution.target));
    ServeFile(connection, std::move(resolution.target));
    return DispatchResult::Answered;
}
