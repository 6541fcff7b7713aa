// Reading folders for the chooser's lists.
#include "folders.h"

#include "base/errors.h"

#include <QCollator>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace jr::ui {

// Reads one level of a folder into separate lists of folder and file names, and supplies the path
// and name rules the chooser works by. Paths and names stay raw bytes for reading and comparing,
// and are decoded to text for ordering and prefix search. Names come in the order the file system
// gives; sorting goes through the comparison that collation returns.
void PosixFolders::read(const std::string& folder, bool withFiles,
                        std::vector<std::string>& folders, std::vector<std::string>& files) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec)
        throw EInOutError::fromErrno(ec.value());
    // Cleared only once the folder has opened, so one that cannot be opened leaves the caller's
    // lists as they were.
    folders.clear();
    files.clear();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            throw EInOutError::fromErrno(ec.value());
        const std::string& native = it->path().native();
        std::string name = native.substr(native.find_last_of('/') + 1);
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kind;
        // The test follows symbolic links, so a link to a folder is listed as a folder.
        if (it->is_directory(kind))
            folders.push_back(std::move(name));
        else if (withFiles && it->is_regular_file(kind)) // devices and broken links left out
            files.push_back(std::move(name));
    }
}

// Works on the text alone, without resolving links: "/a/./b/../c/" gives "/a/c", and a ".." at the
// root is dropped.
QByteArray cleanPathBytes(const QByteArray& path) {
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    QByteArray out;
    for (const QByteArray& part : parts)
        out += '/' + part;
    return out.isEmpty() ? QByteArray("/") : out;
}

// a and b are indexes into names as passed here. The returned function shares ownership of the
// keys, so it stays usable after this call.
uimodel::NameComparison PosixFolders::collation(const std::vector<std::string>& names) const {
    // Sort keys of the locale's collation do not all honour case insensitivity: the keys are
    // made from the lower-case names, one a name, so that thousands sort in milliseconds.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto keys = std::make_shared<std::vector<QCollatorSortKey>>();
    keys->reserve(names.size());
    for (const std::string& name : names)
        keys->push_back(
            collator.sortKey(QFile::decodeName(QByteArray::fromStdString(name)).toLower()));
    return [keys](std::size_t a, std::size_t b) { return (*keys)[a].compare((*keys)[b]); };
}

bool PosixFolders::startsWith(const std::string& name, std::u16string_view prefix) const {
    return QFile::decodeName(QByteArray::fromStdString(name))
        .startsWith(QStringView(prefix.data(), static_cast<qsizetype>(prefix.size())),
                    Qt::CaseInsensitive);
}

std::string PosixFolders::normalized(const std::string& folder) const {
    return cleanPathBytes(QByteArray::fromStdString(folder)).toStdString();
}

std::string PosixFolders::volumeRoot(const std::string& folder,
                                     const std::string& givenRoot) const {
    return !givenRoot.empty() && contains(givenRoot, folder) ? givenRoot : std::string("/");
}

// The added "/" keeps "/media/cards" out of "/media/card"; a root other than "/" must come without
// a trailing "/".
bool PosixFolders::contains(const std::string& root, const std::string& folder) const {
    return root == "/" || folder == root || folder.starts_with(root + '/');
}

} // namespace jr::ui
