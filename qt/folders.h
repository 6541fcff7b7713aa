// Reading folders as the chooser's lists show them, and the chooser model's platform side.
#pragma once

#include "base/errors.h"
#include "uimodel/chooser.h"

#include <QByteArray>
#include <QList>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace jr::ui {

// The names of folder's entries that keep accepts, in the order the folder gives them (the
// chooser model orders them); names starting with "." (hidden) are left out. Raises
// EInOutError.
QList<QByteArray>
readFolder(const QByteArray& folder,
           const std::function<bool(const std::filesystem::directory_entry&)>& keep);

// The names in folder that the file list shows; raises EInOutError.
QList<QByteArray> listPictureNames(const QByteArray& folder);

// The subfolders that the folder list shows below folder.
QList<QByteArray> listSubfolders(const QByteArray& folder);

// Both lists in one read of the folder; raises EInOutError.
void listFolder(const QByteArray& folder, QList<QByteArray>& subfolders,
                QList<QByteArray>* pictures);

// An absolute path without empty, "." and ".." parts; "/" for the root.
QByteArray cleanPathBytes(const QByteArray& path);

// Paths as the file system holds them, "/" between their parts, compared exactly.
class PosixFolders : public uimodel::FolderSystem<std::string> {
  public:
    std::vector<std::string> subfolders(const std::string& folder) const override;
    std::vector<std::string> pictures(const std::string& folder) const override;
    void contents(const std::string& folder, bool withPictures, std::vector<std::string>& folders,
                  std::vector<std::string>& pictures) const override;
    std::string normalized(const std::string& folder) const override;
    std::string volumeRoot(const std::string& folder, const std::string& givenRoot) const override;
    bool sameFolder(const std::string& a, const std::string& b) const override { return a == b; }
    char separator() const override { return '/'; }
    bool cannotRead(const std::exception_ptr& error) const override { return isInOutError(error); }
    // The locale's order, letter case ignored.
    uimodel::NameComparison collation(const std::vector<std::string>& names) const override;
};

using PosixChooser = uimodel::Chooser<std::string>;

} // namespace jr::ui
