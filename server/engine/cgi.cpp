#include "server/engine/cgi.h"

#include "server/engine/cgi_head.h"
#include "server/engine/cgi_launch.h"
#include "server/engine/connection.h"
#include "server/engine/server_context.h"
#include "support/files.h"

bool StartProgram(Connection& connection)
{
    Request& request = connection.request();
    if (!request.executable.runAsProgram && !request.runThroughPhp) {
        connection.WriteStatusAnswer(501);
        return false;
    }
    if (request.runThroughPhp && connection.document().PhpLocation().empty()) {
        connection.WriteStatusAnswer(500);
        connection.HandOver();
        return false;
    }
    connection.RunProgram();
    return true;
}

SpawnPlan ProgramPlan(const Request& request, const ServerContext& document)
{
    SpawnPlan plan;
    plan.arguments = BuildCgiArguments(request, document.PhpLocation());
    plan.environment = BuildCgiEnvironment(
        request, {document.ProcessEnvironment(), document.ServerName(), document.BindingIp(), document.Port()});
    plan.workingFolder = ExtractDirectory(request.filePath);
    return plan;
}

void AnswerFromProgram(Connection& connection, UniqueFd output)
{
    ProgramHead head;
    if (ReadProgramHead(output.get(), head) != HeadRead::Ok) {
        connection.WriteStatusAnswer(500);
        connection.HandOver();
        return;
    }
    if (head.statusText.empty())
        connection.WriteStatusLine(200);
    else
        connection.WriteStatusLine(head.statusText);
    connection.Append(head.lines);
    connection.Append("\r\n");
    if (connection.request().isHead()) {
        connection.HandOver();
        return;
    }
    connection.AttachProgramOutput(std::move(output));
}
