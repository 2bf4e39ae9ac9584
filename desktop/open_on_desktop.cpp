/*
 * Open goes straight to QDesktopServices. Edit tries the editor the environment names, then asks
 * xdg-mime for the plain-text default without waiting and starts its desktop entry, falling back
 * to the desktop handler.
 */
#include "desktop/open_on_desktop.h"

#include "support/desktop_entry.h"
#include "support/detached_process.h"
#include "support/file_store.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <vector>

namespace {

std::vector<std::string> EditorCommand()
{
    // VISUAL is checked before EDITOR, unset or empty ones are skipped, and the value is split
    // into words, so "emacs -nw" gives two.
    for (const char* variable : {"VISUAL", "EDITOR"})
        if (const char* editor = std::getenv(variable); editor && *editor)
            return SplitCommandLine(editor);
    return {};
}

bool OpenWithDesktopHandler(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Starts the desktop entry `id` on the file; false when it cannot.
bool StartDesktopEntry(const QString& id, const std::string& path)
{
    if (id.isEmpty())
        return false;
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    if (entry.isEmpty())
        return false;
    std::vector<std::string> command = DesktopEntryCommand(ReadWholeFile(entry.toStdString()).text, path);
    return !command.empty() && StartDetached(command);
}

// The desktop's text editor (the application it opens plain text with),
// asked of xdg-mime without waiting, so that serving goes on meanwhile;
// without one, the desktop's handler for the file.
void StartDesktopEditor(const std::string& path)
{
    // Parented to the application so it outlives this call; whichever handler ends the query
    // deletes it.
    auto* query = new QProcess(QCoreApplication::instance());
    QObject::connect(query, &QProcess::finished, query, [query, path] {
        query->deleteLater();
        const QString id = QString::fromUtf8(query->readAllStandardOutput()).trimmed();
        if (!StartDesktopEntry(id, path))
            OpenWithDesktopHandler(path);
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [query, path](QProcess::ProcessError error) {
        // Only a failed start is handled here, since in that case finished is not emitted.
        if (error != QProcess::FailedToStart)
            return;
        query->deleteLater();
        OpenWithDesktopHandler(path);
    });
    query->start(QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
}

}  // namespace

bool OpenOnDesktop(const std::string& path, DesktopVerb verb)
{
    if (verb == DesktopVerb::Open)
        return OpenWithDesktopHandler(path);
    std::vector<std::string> command = EditorCommand();
    command.push_back(path);
    // More than one word means an editor command was found besides the path.
    if (command.size() > 1 && StartDetached(command))
        return true;
    // Reports success before the xdg-mime answer arrives, so a later failure is never returned to
    // the caller.
    StartDesktopEditor(path);
    return true;
}
