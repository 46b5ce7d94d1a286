#include "core/desktop/wyn_udisks_ejector.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <vector>

#include "core/posix/wyn_mounts.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::macos {

namespace {

const QString c_service = QStringLiteral("org.freedesktop.UDisks2");
const QString c_manager_path = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString c_block = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString c_drive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString c_filesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString c_properties = QStringLiteral("org.freedesktop.DBus.Properties");

// The error number that tells the user why the service refused.
int errno_of(const QDBusError& error)
{
    const QString name = error.name();
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::NoServer:
        case QDBusError::Disconnected:
            return ENOSYS;
        case QDBusError::NoReply:
        case QDBusError::Timeout:
            return ETIMEDOUT;
        case QDBusError::AccessDenied:
            return EACCES;
        default:
            break;
    }
    if (name.endsWith(QLatin1String(".DeviceBusy"))) return EBUSY;
    if (name.contains(QLatin1String("NotAuthorized"))) return EACCES;
    if (name.endsWith(QLatin1String(".NotMounted"))) return EINVAL;
    WYN_LOG(2) << "udisks: " << name.toStdString() << ": " << error.message().toStdString();
    return EIO;
}

int errno_of(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage ? errno_of(QDBusError(reply)) : 0;
}

QDBusConnection bus()
{
    return QDBusConnection::systemBus();
}

// The service's object of the block device mounted at `mount_point`.
int find_block_object(const std::string& mount_point, QString& object)
{
    posix::wyn_mount mount;
    if (!posix::find_mount(mount_point, mount)) return ENOENT;
    if (mount.source.rfind("/dev/", 0) != 0)
        return ENOSYS;  // a share or a virtual file system: nothing the disk service holds
    if (!bus().isConnected()) return ENOSYS;
    QDBusInterface manager(c_service, c_manager_path, c_service + QStringLiteral(".Manager"),
                           bus());
    const QVariantMap device{
        {QStringLiteral("path"), QFile::decodeName(QByteArray::fromStdString(mount.source))}};
    const QDBusReply<QList<QDBusObjectPath>> reply =
        manager.call(QStringLiteral("ResolveDevice"), device, QVariantMap{});
    if (!reply.isValid()) return errno_of(reply.error());
    if (reply.value().isEmpty()) return ENODEV;
    object = reply.value().first().path();
    return 0;
}

QVariant property(const QString& object, const QString& interface, const QString& name)
{
    QDBusInterface properties(c_service, object, c_properties, bus());
    const QDBusReply<QDBusVariant> reply = properties.call(QStringLiteral("Get"), interface, name);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

int unmount_object(const QString& object)
{
    QDBusInterface filesystem(c_service, object, c_filesystem, bus());
    return errno_of(filesystem.call(QStringLiteral("Unmount"), QVariantMap{}));
}

// The error number that says why an unmount tool refused, from what it wrote.
int errno_of_tool(const QString& tool, const QByteArray& message)
{
    const QString text = QString::fromLocal8Bit(message).toLower();
    if (text.contains(QLatin1String("busy"))) return EBUSY;
    if (text.contains(QLatin1String("not permitted")) || text.contains(QLatin1String("only root")))
        return EPERM;
    if (text.contains(QLatin1String("permission denied")) ||
        text.contains(QLatin1String("not authorized")))
        return EACCES;
    if (text.contains(QLatin1String("not mounted")) || text.contains(QLatin1String("not found")))
        return EINVAL;
    WYN_LOG(1) << "unmount: " << tool.toStdString() << " refused: "
               << QString::fromLocal8Bit(message).simplified().left(200).toStdString();
    return EIO;
}

// Unmounts a share or a FUSE file system (nothing the disk service holds) with the tool that
// owns that kind of mount: fusermount for a user's FUSE mount, umount for a kernel share,
// else GVfs. The first tool present decides; none present answers ENOSYS.
int unmount_share(const posix::wyn_mount& mount)
{
    const QString point = QFile::decodeName(QByteArray::fromStdString(mount.mount_point));
    std::vector<QStringList> ways;
    if (posix::is_fuse_mount(mount)) {
        ways.push_back({QStringLiteral("fusermount3"), QStringLiteral("-u"), point});
        ways.push_back({QStringLiteral("fusermount"), QStringLiteral("-u"), point});
    } else if (posix::is_network_mount(mount)) {
        ways.push_back({QStringLiteral("umount"), point});
    }
    ways.push_back({QStringLiteral("gio"), QStringLiteral("mount"), QStringLiteral("-u"), point});
    for (QStringList way : ways) {
        const QString program = QStandardPaths::findExecutable(way.takeFirst());
        if (program.isEmpty()) continue;
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(program, way);
        // An unmount waits for the server to take the last writes: a long bound.
        if (!tool.waitForFinished(120000)) {
            tool.kill();
            tool.waitForFinished();
            return ETIMEDOUT;
        }
        if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) return 0;
        return errno_of_tool(program, tool.readAll());
    }
    return ENOSYS;
}

bool is_share(const std::string& mount_point, posix::wyn_mount& mount)
{
    return posix::find_mount(mount_point, mount) && mount.source.rfind("/dev/", 0) != 0;
}

}  // namespace

int wyn_udisks_ejector::unmount(const std::string& mount_point)
{
    if (posix::wyn_mount mount; is_share(mount_point, mount)) return unmount_share(mount);
    QString object;
    if (const int error = find_block_object(mount_point, object)) return error;
    return unmount_object(object);
}

int wyn_udisks_ejector::eject(const std::string& mount_point)
{
    // A share has no drive to eject.
    if (posix::wyn_mount mount; is_share(mount_point, mount)) return unmount_share(mount);
    QString object;
    if (const int error = find_block_object(mount_point, object)) return error;
    if (const int error = unmount_object(object)) return error;
    const QString drive =
        qvariant_cast<QDBusObjectPath>(property(object, c_block, QStringLiteral("Drive"))).path();
    if (drive.isEmpty() || drive == QLatin1String("/")) return 0;
    QDBusInterface drive_interface(c_service, drive, c_drive, bus());
    int error = 0;
    if (property(drive, c_drive, QStringLiteral("Ejectable")).toBool())
        error = errno_of(drive_interface.call(QStringLiteral("Eject"), QVariantMap{}));
    else if (property(drive, c_drive, QStringLiteral("CanPowerOff")).toBool())
        error = errno_of(drive_interface.call(QStringLiteral("PowerOff"), QVariantMap{}));
    // The volume is unmounted already, so its data is safe; the drive staying on is no
    // failure of the unmount the user asked for.
    if (error != 0)
        WYN_LOG(2) << "udisks: drive of " << print::print_path(mount_point)
                   << " stays on after unmount, err = " << error;
    return 0;
}

}  // namespace wyn::macos
