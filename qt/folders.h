// Reading folders as the chooser's lists show them, and the chooser model's platform side.
#pragma once

#include "base/errors.h"
#include "uimodel/chooser.h"

#include <QByteArray>
#include <string>
#include <vector>

namespace jr::ui {

// An absolute path without empty, "." and ".." parts; "/" for the root.
QByteArray cleanPathBytes(const QByteArray& path);

// Paths as the file system holds them, "/" between their parts, compared exactly; names
// starting with "." are hidden.
class PosixFolders : public uimodel::FolderSystem<std::string> {
  public:
    void read(const std::string& folder, bool withFiles, std::vector<std::string>& folders,
              std::vector<std::string>& files) const override;
    std::string normalized(const std::string& folder) const override;
    std::string volumeRoot(const std::string& folder, const std::string& givenRoot) const override;
    bool sameFolder(const std::string& a, const std::string& b) const override { return a == b; }
    bool contains(const std::string& root, const std::string& folder) const override;
    char separator() const override { return '/'; }
    bool cannotRead(const std::exception_ptr& error) const override { return isInOutError(error); }
    // The locale's order, letter case ignored.
    uimodel::NameComparison collation(const std::vector<std::string>& names) const override;
    // Letter case ignored as Qt folds it, on the name as the list shows it.
    bool startsWith(const std::string& name, std::u16string_view prefix) const override;
};

using PosixChooser = uimodel::Chooser<std::string>;

} // namespace jr::ui
