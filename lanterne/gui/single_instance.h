// One Lanterne per profile: the first copy listens on a local socket named
// after the profile; a later copy tells it to show itself and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <functional>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `wake` runs in the first copy each time a later one starts.
    explicit SingleInstance(std::function<void()> wake);

    // True when another copy runs on this profile; it has been woken.
    static bool WakeRunningCopy();
    // Starts listening; false when the name cannot be taken.
    bool Listen();

private:
    static QString ServerName();

    std::function<void()> wake_;
    QLocalServer server_;
};
