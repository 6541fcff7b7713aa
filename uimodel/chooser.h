// The picture chooser as data: the folder list's rows (the volume's root, each folder down to
// the current one, then its subfolders), the file list's names in their one order with what is
// selected, and what entering a folder does to them. Paths are the platform's strings as its
// file system holds them; reading folders and the rules of paths come in through FolderSystem,
// which each shell implements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace jr::uimodel {

// Compares the names at two indices of a list: below, at or above zero.
using NameComparison = std::function<int(std::size_t, std::size_t)>;

template <class Path> class FolderSystem {
  public:
    virtual ~FolderSystem() = default;
    // The subfolders and the "*.jpg" files of folder, in the order the folder gives them; each
    // raises when the folder cannot be read.
    virtual std::vector<Path> subfolders(const Path& folder) const = 0;
    virtual std::vector<Path> pictures(const Path& folder) const = 0;
    // Both, or the subfolders alone, in one read of the folder where the platform can.
    virtual void contents(const Path& folder, bool withPictures, std::vector<Path>& folders,
                          std::vector<Path>& pictures) const {
        folders = subfolders(folder);
        if (withPictures)
            pictures = this->pictures(folder);
    }
    // The folder as the lists hold it: whole and without "." and ".." parts.
    virtual Path normalized(const Path& folder) const = 0;
    // The root of the volume that holds folder, given the root it was entered from.
    virtual Path volumeRoot(const Path& folder, const Path& givenRoot) const = 0;
    // Whether two normalized paths name the same folder.
    virtual bool sameFolder(const Path& a, const Path& b) const = 0;
    virtual typename Path::value_type separator() const = 0;
    // Whether the error says a folder could not be read (and not, say, that memory ran out).
    virtual bool cannotRead(const std::exception_ptr& error) const = 0;
    // How the system orders the names of the list with letter case ignored; it may call two
    // different names equal. Made once for the list, so that keys are made once a name.
    virtual NameComparison collation(const std::vector<Path>& names) const = 0;
};

// Puts names in the lists' one order: the system's with letter case ignored, and names it calls
// equal (letter case, "ß" and "ss", marks it ignores) by their code units, so that the order is
// total and never depends on the order in which the folder was read.
template <class Path> void orderNames(std::vector<Path>& names, const FolderSystem<Path>& system) {
    if (names.size() < 2)
        return;
    const NameComparison compare = system.collation(names);
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : names[a] < names[b];
    });
    std::vector<Path> sorted;
    sorted.reserve(names.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

// What a run is to resize: the folder the file list shows and the chosen names in list order.
template <class Path> struct Choice {
    Path folder;
    std::vector<Path> names;
};

template <class Path> struct FolderRow {
    Path path;
    Path name; // what the row shows: the root's whole path, else the folder's own name
    int depth;
    bool open; // the root and each folder down to the current one
};

template <class Path> class Chooser {
  public:
    explicit Chooser(const FolderSystem<Path>& system) : system_(system) {}

    // Enters folder, on the volume whose root is given. Everything is read first: when strict,
    // a folder that cannot be read raises and changes nothing; otherwise (at start-up) it is
    // shown with what could be read. Returns whether the file list's names changed.
    bool enter(const Path& folder, const Path& givenRoot, bool strict) {
        const Path target = system_.normalized(folder);
        const Path root = system_.volumeRoot(target, system_.normalized(givenRoot));
        const bool newFiles = !entered_ || !system_.sameFolder(target, filesFolder_);
        std::vector<Path> subfolders, names;
        try {
            system_.contents(target, newFiles, subfolders, names);
        } catch (...) {
            if (strict || !system_.cannotRead(std::current_exception()))
                throw;
        }
        orderNames(subfolders, system_);
        if (newFiles)
            orderNames(names, system_);
        std::vector<FolderRow<Path>> rows;
        rows.push_back({root, root, 0, true});
        int depth = 0;
        const auto sep = system_.separator();
        std::size_t start = root.size() + (!root.empty() && root.back() == sep ? 0 : 1);
        Path path = root;
        while (start < target.size()) {
            std::size_t end = target.find(sep, start);
            if (end == Path::npos)
                end = target.size();
            if (end > start) {
                const Path part = target.substr(start, end - start);
                path = join(path, part);
                rows.push_back({path, part, ++depth, true});
            }
            start = end + 1;
        }
        current_ = static_cast<int>(rows.size()) - 1;
        for (Path& name : subfolders) {
            Path full = join(target, name);
            rows.push_back({std::move(full), std::move(name), depth + 1, false});
        }
        rows_ = std::move(rows);
        root_ = root;
        folder_ = target;
        entered_ = true;
        if (newFiles) {
            filesFolder_ = target;
            names_ = std::move(names);
            selected_.assign(names_.size(), false);
        }
        return newFiles;
    }

    enum class Opened { Nothing, SameFiles, NewFiles };

    // Opens the row, as a double-click or Enter does: nothing for the current folder or no
    // row; raises as enter does.
    Opened openRow(int row) {
        if (row < 0 || row >= static_cast<int>(rows_.size()) ||
            system_.sameFolder(rows_[static_cast<std::size_t>(row)].path, folder_))
            return Opened::Nothing;
        const Path path = rows_[static_cast<std::size_t>(row)].path;
        return enter(path, root_, true) ? Opened::NewFiles : Opened::SameFiles;
    }

    const std::vector<FolderRow<Path>>& folderRows() const { return rows_; }
    int currentRow() const { return current_; }
    const Path& folder() const { return folder_; }
    const Path& root() const { return root_; }
    // The folder whose names the file list shows, and the names.
    const Path& filesFolder() const { return filesFolder_; }
    const std::vector<Path>& fileNames() const { return names_; }

    // The file list's selection: a row's flag, a run of rows (first to last, both in), all.
    // Rows outside the list are left alone.
    bool selected(int row) const {
        return row >= 0 && row < static_cast<int>(selected_.size()) &&
               selected_[static_cast<std::size_t>(row)];
    }
    void select(int first, int last, bool on) {
        first = std::max(first, 0);
        last = std::min(last, static_cast<int>(selected_.size()) - 1);
        for (int row = first; row <= last; ++row)
            selected_[static_cast<std::size_t>(row)] = on;
    }
    void selectAll(bool on) { std::fill(selected_.begin(), selected_.end(), on); }
    // The row alone, as the prefix search selects it.
    void selectOnly(int row) {
        selectAll(false);
        select(row, row, true);
    }

    // The chosen names in list order, with their folder: what a run is made from.
    Choice<Path> choice() const {
        Choice<Path> c{filesFolder_, {}};
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (selected_[i])
                c.names.push_back(names_[i]);
        return c;
    }

    Path join(const Path& folder, const Path& name) const {
        const auto sep = system_.separator();
        return !folder.empty() && folder.back() == sep ? folder + name : folder + sep + name;
    }

  private:
    const FolderSystem<Path>& system_;
    std::vector<FolderRow<Path>> rows_;
    int current_ = -1;
    Path root_, folder_, filesFolder_;
    std::vector<Path> names_;
    std::vector<bool> selected_; // one a name
    bool entered_ = false;
};

// What the drive selector shows for a volume: its name, then the network source for a network
// volume, or the label in square brackets where the volume has one (none for a removable
// one); in lower case, done by the caller with the platform's rule.
enum class VolumeKind { Removable, Fixed, Network, Optical, Ram };

// A label or a network source that is not known is null.
template <class Text>
Text volumeText(const Text& name, VolumeKind kind, const Text* label, const Text* remote) {
    using C = typename Text::value_type;
    Text text = name;
    if (kind == VolumeKind::Network) {
        if (remote) {
            text += C(' ');
            text += *remote;
        }
    } else if (kind != VolumeKind::Removable && label) {
        text += C(' ');
        text += C('[');
        text += *label;
        text += C(']');
    }
    return text;
}

} // namespace jr::uimodel
