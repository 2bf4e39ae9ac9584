/*
 * Keeps one Lanterne per profile over a local socket. The first copy listens under a name derived
 * from the settings file path and runs wake_ for each connection it receives. A later copy
 * connects, writes a short message and reports that the first was woken.
 */
#include "lanterne/gui/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

#include "support/kx_registry.h"

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr char kWakeMessage[] = "show\n";

}  // namespace

SingleInstance::SingleInstance(std::function<void()> wake) : wake_(std::move(wake))
{
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // Every pending connection wakes the first copy once; what it sends is never read.
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            wake_();
        }
    });
}

// The settings file names the profile.
QString SingleInstance::ServerName()
{
    QByteArray profile = QByteArray::fromStdString(KX_REGISTRY::SettingsFilePath());
    // The first 24 hex digits of the path's SHA-256, so different profiles get different names.
    return "Lanterne-" + QCryptographicHash::hash(profile, QCryptographicHash::Sha256).toHex().left(24);
}

bool SingleInstance::WakeRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    // If no copy answers within a second, this copy is the first.
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kWakeMessage);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen()
{
    // Only the same user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(ServerName()))
        return true;
    // A copy that crashed leaves its socket file behind.
    QLocalServer::removeServer(ServerName());
    return server_.listen(ServerName());
}
