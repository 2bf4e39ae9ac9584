// The tray icon a desktop program hides its window in: a click brings the
// window back, and its menu has "&Show" and "E&xit". The icon is made even
// while no tray runs, so that it appears in a tray that starts after the
// program (as at login); whether a window may hide is asked at that moment.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(const QIcon& icon, const QString& toolTip, std::function<void()> show, std::function<void()> exit,
             QObject* parent);

    void SetIcon(const QIcon& icon) { icon_.setIcon(icon); }
    void SetToolTip(const QString& text) { icon_.setToolTip(text); }
    QMenu& menu() { return menu_; }

    // True when a tray shows the icon now, so that a hidden window can be
    // brought back; without one, hiding would lose the window.
    static bool CanHideWindows() { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    QMenu menu_;
    QSystemTrayIcon icon_;
};

// Shows `window` again, out of the tray or out of its minimised state, in
// front of the others; true when it had been hidden or minimised.
bool BringWindowBack(QWidget& window);
