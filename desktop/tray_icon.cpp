/*
 * Makes the tray icon with its Show and Exit menu, and brings a window back out of the tray. A
 * click on the icon and the Show item both call the same show function.
 */
#include "desktop/tray_icon.h"

#include <QWidget>

TrayIcon::TrayIcon(const QIcon& icon, const QString& toolTip, std::function<void()> show, std::function<void()> exit,
                   QObject* parent)
    : QObject(parent), icon_(icon, this)
{
    menu_.addAction(tr("&Show"), this, show);
    menu_.addAction(tr("E&xit"), this, std::move(exit));
    icon_.setToolTip(toolTip);
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [show](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            show();
    });
    icon_.show();
}

bool BringWindowBack(QWidget& window)
{
    const bool away = window.isHidden() || window.isMinimized();
    if (away) {
        window.show();
        // Clears only the minimised bit, so a window that was maximised comes back maximised.
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    window.raise();
    window.activateWindow();
    return away;
}
