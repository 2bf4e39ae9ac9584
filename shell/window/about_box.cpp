/*
 * Shows a modal About box over the owner window: the program title, product version, the first
 * globe frame of the tray icon at 64x64, and a short description. The call returns once the box is
 * closed.
 */
#include "shell/window/about_box.h"

#include "desktop/qt_text.h"
#include "server/core/operator_interface.h"
#include "settings/server_settings.h"
#include "shell/window/tray_frames.h"

#include <QMessageBox>

void ShowAboutBox(QWidget* owner)
{
    QString title = FromView(kAppTitle);
    QString version = FromView(kProductVersion);
    QMessageBox box(owner);
    box.setWindowTitle(QObject::tr("About %1").arg(title));
    box.setIconPixmap(GlobeFrameIcon(0).pixmap(64, 64));
    // The title fills %1 in bold-styled rich text, and the version fills %2 on the next line.
    box.setText(QObject::tr("<b>Kx_WebServer</b> &mdash; %1<br>Version %2").arg(title, version));
    box.setInformativeText(
        QObject::tr("A personal web server for your desktop. It publishes a folder of yours over HTTP: "
                    "pages, pictures, folder listings, password-protected folders, CGI programs and PHP pages, "
                    "with a starter site, an upload page and a webcam page ready to use.\n\n"
                    "It keeps serving while its window is hidden in the system tray."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
