/*
 * Opens a help page by appending its name to the help folder's path and handing the file to the
 * desktop's URL handler. If the file is missing or cannot be opened, a message is shown instead.
 */
#include "shell/window/help_pages.h"

#include "settings/server_settings.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

void OpenHelp(QWidget* owner, const QString& page)
{
    QFileInfo file(QString::fromStdString(GetHelpFolder()) + page);
    if (file.isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())))
        return;
    QMessageBox::information(owner, QString(), QObject::tr("Unable to find help files!"));
}
