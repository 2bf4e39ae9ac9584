#include "desktop/xdg_open_run.h"

#include <QObject>
#include <QProcess>

namespace {

// The statuses xdg-open documents.
QString ExitReason(int status)
{
    switch (status) {
    case 2:
        return QObject::tr("xdg-open did not find the file.");
    case 3:
        return QObject::tr("xdg-open is missing a program it needs.");
    case 4:
        return QObject::tr(
            "xdg-open found no application that could show it (one that needs a terminal "
            "cannot run without one).");
    default:
        return QObject::tr("xdg-open ended with status %1.").arg(status);
    }
}

}  // namespace

void RunXdgOpen(QObject* owner, const QString& path, std::function<void(const QString& reason)> failed)
{
    auto* process = new QProcess(owner);
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    // The viewer xdg-open starts shares these: no pipe that ends with us.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed(QObject::tr("xdg-open could not be started (%1); it comes with xdg-utils.").arg(process->errorString()));
        process->deleteLater();
    });
    // A crash is what the owner's end looks like (it kills a run still
    // waiting), and nothing to report then.
    QObject::connect(process, &QProcess::finished, process, [process, failed](int status, QProcess::ExitStatus how) {
        if (how == QProcess::NormalExit && status != 0)
            failed(ExitReason(status));
        process->deleteLater();
    });
    process->start();
}
