// Mounted volumes from the kernel's mount table, with their kinds and labels.
#include "volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace jr::ui {

namespace {

// Turns the kernel's mount table into the sorted list of volumes offered for browsing.
// mountedVolumes reads the table and hands it to parseMountInfo with two lookups, one for labels
// and one for the removable flag, so the parser itself touches no device and works on any text.
// Each entry is first filtered by type and path, then given a kind, then a label. volumeRows turns
// the result into the chooser's rows.
const QSet<QString>& pseudoFileSystems() {
    static const QSet<QString> set = {
        "proc",        "sysfs",       "devtmpfs",      "devpts",       "cgroup",
        "cgroup2",     "securityfs",  "pstore",        "bpf",          "debugfs",
        "tracefs",     "configfs",    "fusectl",       "mqueue",       "hugetlbfs",
        "autofs",      "binfmt_misc", "efivarfs",      "selinuxfs",    "nsfs",
        "rpc_pipefs",  "squashfs",    "nfsd",          "ramfs-system", "fuse.gvfsd-fuse",
        "fuse.portal", "fuse.lxcfs",  "overlay-system"};
    return set;
}

// The type must match a name exactly, FUSE subtype included. A network file system not in the set
// is classed by the later tests in parseMountInfo, in the end as Fixed.
bool isNetwork(const QString& fs) {
    static const QSet<QString> set = {
        "nfs",  "nfs4",      "cifs",       "smb3",        "smbfs",     "9p",    "afs",
        "ceph", "glusterfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "davfs", "fuse.davfs2"};
    return set.contains(fs);
}

// Mount points of the system's own RAM file systems, which no user browses. /run/media holds
// the sticks and cards that desktops mount for their users.
bool isSystemPath(const QString& path) {
    // This must come before the loop, where the "/run" prefix would claim these paths too.
    if (path.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const char* prefix : {"/dev", "/run", "/sys", "/proc"}) {
        const QString p = QString::fromLatin1(prefix);
        // The added slash keeps the match to whole folder names: "/dev/shm" is under "/dev",
        // "/devel" is not.
        if (path == p || path.startsWith(p + QLatin1Char('/')))
            return true;
    }
    return false;
}

// mountinfo escapes space, tab, newline and backslash as octal.
QString unescape(const QString& field) {
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. For "\040" the digits read as octal 32, a
        // space, and the index moves past all four characters. A backslash without a valid number
        // after it is copied as it stands.
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

QString labelFromDisk(const QString& device) {
    QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    const QString target = QFileInfo(device).canonicalFilePath();
    // The links lead to block devices, which Qt lists as system files, so QDir::Files alone would
    // miss them.
    for (const QFileInfo& link : byLabel.entryInfoList(QDir::System | QDir::Files)) {
        // A path that does not resolve is empty on either side, so without the second test a
        // missing device could match a dangling link.
        if (link.canonicalFilePath() == target && !target.isEmpty())
            return decodeLabelLink(link.fileName());
    }
    return QString();
}

bool removableFromSys(const QString& device) {
    QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return false;
    // A partition's removable flag lives on its whole disk.
    for (int tries = 0; tries < 2; ++tries) {
        // The first pass tries the name itself, the second its whole disk: "sdb1" becomes "sdb".
        // For "mmcblk0p1" the digit goes first, then the "p", which leaves "mmcblk0" with its own
        // digit intact.
        QFile f(QStringLiteral("/sys/class/block/%1/removable").arg(name));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
        while (!name.isEmpty() && name.back().isDigit())
            name.chop(1);
        if (name.endsWith(QLatin1Char('p')))
            name.chop(1);
    }
    return false;
}

} // namespace

QString decodeLabelLink(const QString& linkName) {
    QByteArray bytes;
    // Escapes stand for bytes, not characters, so a character of several bytes is whole only once
    // all are collected; hence the UTF-8 decoding at the end. "My\x20Disk" gives "My Disk".
    const QByteArray raw = linkName.toUtf8();
    for (int i = 0; i < raw.size(); ++i) {
        bool ok = false;
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            const int code = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        bytes += raw[i];
    }
    return QString::fromUtf8(bytes);
}

QString Volume::displayText() const {
    const std::u16string labelText = label.toStdU16String(), remote = source.toStdU16String();
    return QString::fromStdU16String(uimodel::volumeText(
        mountPath.toStdU16String(), kind, labelText.empty() ? nullptr : &labelText, &remote,
        [](std::u16string& text) {
            text = QString::fromStdU16String(text).toLower().toStdU16String();
        }));
}

std::vector<Volume> parseMountInfo(const QString& text,
                                   const std::function<QString(const QString&)>& labelOf,
                                   const std::function<bool(const QString&)>& removableDevice) {
    std::vector<Volume> volumes;
    QSet<QString> seen;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(' '));
        const int dash = fields.indexOf(QStringLiteral("-"));
        // A varying number of optional fields precedes the lone "-", so type and source are found
        // relative to it. The test also drops lines without a "-", where the index is -1.
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        Volume v;
        v.mountPath = unescape(fields[4]);
        v.fsType = fields[dash + 1];
        v.source = unescape(fields[dash + 2]);
        if (pseudoFileSystems().contains(v.fsType) || seen.contains(v.mountPath))
            continue;
        const bool ram = v.fsType == QLatin1String("tmpfs") || v.fsType == QLatin1String("ramfs");
        if (ram && isSystemPath(v.mountPath))
            continue;
        // Together with the test above, this leaves overlay as the one type accepted on a system
        // path. A tmpfs on "/tmp" stays, one on "/run/user/1000" goes.
        if (!ram && v.fsType != QLatin1String("overlay") && isSystemPath(v.mountPath))
            continue;
        // The order decides where several kinds fit: a disc under "/run/media/" is Optical and an
        // sshfs mount under "/media/" is Network, not Removable. The device is asked about only
        // when nothing earlier settled the kind.
        if (isNetwork(v.fsType))
            v.kind = VolumeKind::Network;
        else if (v.fsType == QLatin1String("iso9660") || v.fsType == QLatin1String("udf"))
            v.kind = VolumeKind::Optical;
        else if (ram)
            v.kind = VolumeKind::Ram;
        else if (v.mountPath.startsWith(QLatin1String("/media/")) ||
                 v.mountPath.startsWith(QLatin1String("/run/media/")) ||
                 (v.source.startsWith(QLatin1String("/dev/")) && removableDevice(v.source)))
            v.kind = VolumeKind::Removable;
        else
            v.kind = VolumeKind::Fixed;
        if (v.kind != VolumeKind::Network && v.source.startsWith(QLatin1String("/dev/")))
            v.label = labelOf(v.source);
        // Only accepted entries are recorded, so a filtered one does not block a later entry at
        // the same path.
        seen.insert(v.mountPath);
        volumes.push_back(v);
    }
    // A process in a chroot or a container may see no mount at "/", yet every folder it can
    // browse lies under it.
    if (!seen.contains(QStringLiteral("/"))) {
        Volume root;
        root.mountPath = QStringLiteral("/");
        volumes.push_back(root);
    }
    // "/" is a prefix of every absolute path, so plain string order puts the root first.
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPath < b.mountPath; });
    return volumes;
}

std::vector<Volume> mountedVolumes() {
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    // If the table cannot be opened, the empty text still yields one volume, the root.
    const QString table = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    return parseMountInfo(table, labelFromDisk, removableFromSys);
}

// Rows keep the order of the volumes, so an index into one serves for the other.
std::vector<uimodel::VolumeRow<std::string>> volumeRows(const std::vector<Volume>& volumes) {
    std::vector<uimodel::VolumeRow<std::string>> rows;
    rows.reserve(volumes.size());
    for (const Volume& v : volumes)
        rows.push_back({QFile::encodeName(v.mountPath).toStdString(),
                        v.displayText().toUtf8().toStdString(), v.kind});
    return rows;
}

} // namespace jr::ui
