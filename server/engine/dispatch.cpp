#include "server/engine/dispatch.h"

#include "server/engine/answer.h"
#include "server/engine/cgi.h"
#include "server/engine/file_response.h"
#include "server/engine/https_redirect.h"
#include "server/engine/listing.h"
#include "server/engine/request.h"
#include "server/engine/resolve.h"
#include "server/engine/server_context.h"

namespace {

// `judged` is the program's file as resolution opened it.
DispatchResult RunProgram(Answer& answer, const UniqueFd& judged)
{
    // One that could not be opened could not be judged either: it is
    // answered as a file that cannot be opened.
    if (answer.request().executable.runAsProgram && !judged) {
        answer.WriteStatusAnswer(503);  // not handed over, as the file responder does
        return DispatchResult::Answered;
    }
    return ProgramMayRun(answer) ? DispatchResult::RunProgram : DispatchResult::Answered;
}

void AnswerWithStatus(Answer& answer, int status)
{
    answer.WriteStatusAnswer(status);
    answer.HandOver();
}

}  // namespace

DispatchResult Dispatch(Answer& answer)
{
    Request& request = answer.request();
    Resolution resolution = ResolveOnServer(request);
    request.status = resolution.status;
    // A protected folder over plain HTTP: the password is asked for, or was
    // sent, in the clear.
    const bool asksForProtected = resolution.status == 401 || request.folder.isProtected;
    if (asksForProtected && AnswerWithHttpsRedirect(answer, true))
        return DispatchResult::Answered;
    if (request.status != 200) {
        AnswerWithStatus(answer, request.status);
        return DispatchResult::Answered;
    }
    bool folder = NamesFolder(request);
    if (folder) {
        if (WriteDefaultDocumentRedirect(answer)) {
            answer.HandOver();
            return DispatchResult::Answered;
        }
        if (!request.listingGranted) {
            AnswerWithStatus(answer, 404);
            return DispatchResult::Answered;
        }
    }

    if (request.BodyFollows()) {
        if (request.methodCode == MethodCode::Post)
            return RunProgram(answer, resolution.target);
        answer.WriteStatusAnswer(501);  // not handed over; the body is never read
        return DispatchResult::Answered;
    }
    if (request.methodCode == MethodCode::Post && request.executable.runAsProgram) {
        // A program is told its body's length: a POST that gives none is
        // asked for one rather than left without an answer.
        if (request.lengthGiven)
            return RunProgram(answer, resolution.target);
        AnswerWithStatus(answer, 411);
        return DispatchResult::Answered;
    }
    if (request.methodCode != MethodCode::Get && request.methodCode != MethodCode::Head) {
        // Closing without a word would leave the client guessing.
        answer.WriteStatusAnswer(501);  // not handed over, as above
        return DispatchResult::Answered;
    }
    if (request.executable.runAsProgram)
        return RunProgram(answer, resolution.target);
    if (folder)
        return ServeListing(answer, std::move(resolution.target));
    ServeFile(answer, std::move(resolution.target), resolution.targetStatus);
    return DispatchResult::Answered;
}
