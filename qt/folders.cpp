// Reading folders for the chooser's lists.
#include "folders.h"

#include "base/errors.h"

#include <QCollator>
#include <QFile>
#include <algorithm>
#include <memory>
#include <system_error>

namespace jr::ui {

namespace {

// The name part of a path, as bytes.
QByteArray nameOf(const std::filesystem::path& path) {
    const std::string& native = path.native();
    return QByteArray::fromStdString(native.substr(native.find_last_of('/') + 1));
}

bool matchesMask(const QByteArray& name) {
    // "*.jpg" with letter case ignored, as the chooser matches it.
    return name.size() > 4 && name.right(4).toLower() == ".jpg";
}
} // namespace

namespace {

// Reads folder once and puts the names of its entries into the lists that sort() names: 0 for
// none, else the list's number, in the order the folder gives them. Names starting with "."
// (hidden) are left out.
void readInto(
    const QByteArray& folder,
    const std::function<int(const std::filesystem::directory_entry&, const QByteArray&)>& sort,
    std::vector<QList<QByteArray>*> lists) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder.toStdString()), ec);
    if (ec)
        throw EInOutError::fromErrno(ec.value());
    for (QList<QByteArray>* list : lists)
        if (list)
            list->clear();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            throw EInOutError::fromErrno(ec.value());
        const QByteArray name = nameOf(it->path());
        if (name.startsWith('.'))
            continue;
        const int list = sort(*it, name);
        if (list > 0 && static_cast<std::size_t>(list) <= lists.size() && lists[list - 1])
            lists[static_cast<std::size_t>(list - 1)]->push_back(name);
    }
}

} // namespace

QList<QByteArray>
readFolder(const QByteArray& folder,
           const std::function<bool(const std::filesystem::directory_entry&)>& keep) {
    QList<QByteArray> names;
    readInto(folder,
             [&keep](const std::filesystem::directory_entry& e, const QByteArray&) {
                 return keep(e) ? 1 : 0;
             },
             {&names});
    return names;
}

void listFolder(const QByteArray& folder, QList<QByteArray>& subfolders,
                QList<QByteArray>* pictures) {
    readInto(folder,
             [](const std::filesystem::directory_entry& entry, const QByteArray& name) {
                 std::error_code ec;
                 if (entry.is_directory(ec))
                     return 1;
                 // Devices and broken links are left out.
                 return matchesMask(name) && entry.is_regular_file(ec) ? 2 : 0;
             },
             {&subfolders, pictures});
}

QList<QByteArray> listPictureNames(const QByteArray& folder) {
    return readFolder(folder, [](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        // Folders, devices and broken links are left out.
        return matchesMask(nameOf(entry.path())) && entry.is_regular_file(ec);
    });
}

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

QList<QByteArray> listSubfolders(const QByteArray& folder) {
    return readFolder(folder, [](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        return entry.is_directory(ec);
    });
}

namespace {
std::vector<std::string> toStrings(const QList<QByteArray>& names) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(names.size()));
    for (const QByteArray& name : names)
        out.push_back(name.toStdString());
    return out;
}
} // namespace

std::vector<std::string> PosixFolders::subfolders(const std::string& folder) const {
    return toStrings(listSubfolders(QByteArray::fromStdString(folder)));
}

std::vector<std::string> PosixFolders::pictures(const std::string& folder) const {
    return toStrings(listPictureNames(QByteArray::fromStdString(folder)));
}

void PosixFolders::contents(const std::string& folder, bool withPictures,
                            std::vector<std::string>& folders,
                            std::vector<std::string>& pictures) const {
    QList<QByteArray> subfolders, names;
    listFolder(QByteArray::fromStdString(folder), subfolders, withPictures ? &names : nullptr);
    folders = toStrings(subfolders);
    if (withPictures)
        pictures = toStrings(names);
}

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

std::string PosixFolders::normalized(const std::string& folder) const {
    return cleanPathBytes(QByteArray::fromStdString(folder)).toStdString();
}

std::string PosixFolders::volumeRoot(const std::string& folder,
                                     const std::string& givenRoot) const {
    const bool under =
        givenRoot == "/" || folder == givenRoot || folder.starts_with(givenRoot + '/');
    return under ? givenRoot : std::string("/");
}

} // namespace jr::ui
