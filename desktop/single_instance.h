// One copy of a desktop program per profile: a local socket in the profile
// folder. A second copy connects, asks the first to show itself (as a click
// on its tray icon does) and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    // True when a running copy took the wake-up: this copy should end.
    bool WakeRunningCopy();
    // Starts answering later copies, replacing a socket a crashed copy left
    // behind; false when the socket cannot be made.
    bool Listen();

signals:
    void wakeRequested();

private:
    void OnConnection();

    QString socketPath_;
    QLocalServer server_;
};

// The socket of `program` ("Kx_WebServer", "Lanterne"): in the profile
// folder (beside the settings file), or, when that path is too long for a
// socket, in the temporary folder under a name derived from it.
QString InstanceSocketPath(const QString& program);
