/*
 * A local socket serves as lock and doorbell: a new copy first tries WakeRunningCopy, and only
 * when nobody answers calls Listen, which takes over the socket and turns messages into
 * wakeRequested.
 */
#include "desktop/single_instance.h"

#include "settings/profile_folders.h"
#include "settings/settings_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/un.h>

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr char kWakeMessage[] = "wake\n";
}  // namespace

QString InstanceSocketPath(const QString& program)
{
    QString folder = QFileInfo(QString::fromStdString(profile::SettingsFilePath())).absolutePath();
    QString path = folder + QLatin1Char('/') + program + QStringLiteral(".instance");
    // Strictly less leaves room for the terminating zero in sun_path.
    if (path.toLocal8Bit().size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return path;
    // Sixteen hex digits of the path's SHA-1 give a short name that still differs between
    // profiles.
    QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir::tempPath() + QLatin1Char('/') + program + QLatin1Char('-') + QString::fromLatin1(digest);
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath))
{
    // UserAccessOption limits the socket to the current user, so another user's copy cannot wake
    // this one.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

bool SingleInstance::WakeRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kWakeMessage);
    // Success means the bytes were written to the socket, not that the running copy acted on them.
    bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::Listen()
{
    QDir().mkpath(QFileInfo(socketPath_).absolutePath());
    if (server_.listen(socketPath_))
        return true;
    // Nobody answered WakeRunningCopy: the socket file is a leftover.
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

void SingleInstance::OnConnection()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Each read containing a newline emits once; bytes read earlier without one are
            // dropped, so a message split as "wak" then "e\n" still wakes on its second part.
            if (socket->readAll().contains('\n'))
                emit wakeRequested();
        });
    }
}
