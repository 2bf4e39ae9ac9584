/*
 * ProgramMayRun checks the request before anything starts, ProgramPlan builds the program's
 * arguments, environment and working folder, and AnswerFromProgram turns the exited program's
 * output into the answer.
 */
#include "server/engine/cgi.h"

#include "server/engine/answer.h"
#include "server/engine/cgi_head.h"
#include "server/engine/cgi_launch.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "support/files.h"

bool ProgramMayRun(Answer& answer)
{
    Request& request = answer.request();
    if (!request.executable.runAsProgram && !request.runThroughPhp) {
        answer.WriteStatusAnswer(501);
        return false;
    }
    if (request.runThroughPhp && answer.document().PhpLocation().empty()) {
        answer.WriteStatusAnswer(500);
        answer.HandOver();
        return false;
    }
    return true;
}

SpawnPlan ProgramPlan(const Request& request, const ServerContext& document)
{
    SpawnPlan plan;
    plan.arguments = BuildCgiArguments(request, document.PhpLocation());
    plan.environment = BuildCgiEnvironment(request,
                                           {document.ProcessEnvironment(), document.ServerName(), document.BindingIp(),
                                            request.overTls ? document.HttpsPort() : document.Port()});
    // The program runs in the folder that holds its file.
    plan.workingFolder = ExtractDirectory(request.filePath);
    return plan;
}

void AnswerFromProgram(Answer& answer, UniqueFd output)
{
    ProgramHead head;
    // If the head cannot be read, is malformed or is too big, the answer is a 500.
    if (ReadProgramHead(output.get(), head) != HeadRead::Ok) {
        answer.WriteStatusAnswer(500);
        answer.HandOver();
        return;
    }
    // Without a Status or Location line, the program's status is 200.
    if (head.statusText.empty())
        answer.WriteStatusLine(200);
    else
        answer.WriteStatusLine(head.statusText);
    answer.WriteHeaderLines(head.lines);
    // Without a usable Content-Length, the head announces no length and the connection frames the
    // body.
    if (head.contentLength)
        answer.WriteContentLength(*head.contentLength);
    answer.EndHead();
    // A HEAD request gets the head only, and the output is dropped along with its handle.
    if (answer.request().isHead()) {
        answer.HandOver();
        return;
    }
    answer.AttachProgramOutput(std::move(output));
}
