// The mounted volumes a user browses, standing in for drive letters.
#pragma once

#include "uimodel/chooser.h"

#include <string>

#include <QString>
#include <functional>
#include <vector>

namespace jr::ui {

using uimodel::VolumeKind;

struct Volume {
    QString mountPath;
    QString fsType;
    QString source; // device or remote source
    QString label;
    VolumeKind kind = VolumeKind::Fixed;
    // What the drive selector shows: the path, then "[label]" or the remote source, lower case.
    QString displayText() const;
};

// Parses /proc/self/mountinfo text; pseudo and system file systems are left out, the rest is
// ordered by mount path, with the root "/" first even where the table does not list it. labelOf and
// removableDevice answer for block devices.
std::vector<Volume> parseMountInfo(const QString& text,
                                   const std::function<QString(const QString&)>& labelOf,
                                   const std::function<bool(const QString&)>& removableDevice);

std::vector<Volume> mountedVolumes();

// A volume label as udev names its link in /dev/disk/by-label, with "\xHH" escapes decoded.
QString decodeLabelLink(const QString& linkName);

// The volumes as the chooser holds them: the mount path as the file system holds it, the text
// shown as UTF-8.
std::vector<uimodel::VolumeRow<std::string>> volumeRows(const std::vector<Volume>& volumes);

} // namespace jr::ui
