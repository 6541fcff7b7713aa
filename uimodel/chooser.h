// The picture chooser of one window as data, the one owner of everything its lists show: the
// volumes, the folder list's rows (the volume's root, each folder down to the current one, then
// its subfolders) with the highlighted one, the file list's names in their one order with what
// is selected, which names are pictures, and what a click, a key or a typed name does to them.
// The lists forward their clicks and keys here and draw what this holds. Paths are the
// platform's strings as its file system holds them; reading folders and the rules of paths come
// in through FolderSystem, which each shell implements.
#pragma once

#include "uimodel/prefixsearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jr::uimodel {

// Compares the names at two indices of a list: below, at or above zero.
using NameComparison = std::function<int(std::size_t, std::size_t)>;

template <class Path> class FolderSystem {
  public:
    virtual ~FolderSystem() = default;
    // The subfolders of folder and, when asked, its files (no folders, devices or links that
    // lead nowhere), hidden ones left out, in the order the folder gives them; raises when the
    // folder cannot be read. Which files are pictures the chooser decides.
    virtual void read(const Path& folder, bool withFiles, std::vector<Path>& folders,
                      std::vector<Path>& files) const = 0;
    // The folder as the lists hold it: whole and without "." and ".." parts.
    virtual Path normalized(const Path& folder) const = 0;
    // The root of the volume that holds folder, given the root it was entered from.
    virtual Path volumeRoot(const Path& folder, const Path& givenRoot) const = 0;
    // Whether two normalized paths name the same folder, and whether folder lies under root.
    virtual bool sameFolder(const Path& a, const Path& b) const = 0;
    virtual bool contains(const Path& root, const Path& folder) const = 0;
    // The folder a volume chosen in the drive selector opens in: its root, unless the system
    // keeps a current folder of its own for it.
    virtual Path volumeEntry(const Path& root) const { return root; }
    virtual typename Path::value_type separator() const = 0;
    // Whether the error says a folder could not be read (and not, say, that memory ran out).
    virtual bool cannotRead(const std::exception_ptr& error) const = 0;
    // How the system orders the names of the list with letter case ignored; it may call two
    // different names equal. Made once for the list, so that keys are made once a name.
    virtual NameComparison collation(const std::vector<Path>& names) const = 0;
    // Whether name starts with the typed prefix, letter case ignored as the system compares.
    virtual bool startsWith(const Path& name, std::u16string_view prefix) const = 0;
};

// The file list's names: "*.jpg" with letter case ignored, matched against the whole name as
// the folder holds it (never a short alias the system may keep beside it), so that "x.jpgx" is
// no picture on any system.
template <class Path> bool isPictureName(const Path& name) {
    const std::size_t n = name.size();
    auto is = [&](std::size_t i, char lower) {
        const auto c = name[i];
        return c == static_cast<typename Path::value_type>(lower) ||
               c == static_cast<typename Path::value_type>(lower - 'a' + 'A');
    };
    return n >= 4 && name[n - 4] == '.' && is(n - 3, 'j') && is(n - 2, 'p') && is(n - 1, 'g');
}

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

// Where a folder row draws its picture and its name, in pixels of a 96-DPI screen from the
// row's left edge: both move in with the row's depth, the name just past the picture.
struct FolderRowPlace {
    int icon, iconSide, text;
};
inline constexpr int kFolderIndent = 9;    // a level
inline constexpr int kFolderIconLeft = 2;  // the picture from the indent
inline constexpr int kFolderIconSide = 14; // as high as the row allows
inline constexpr int kFolderTextGap = 3;   // from the picture to the name
inline constexpr FolderRowPlace folderRowPlace(int depth) {
    const int indent = depth * kFolderIndent;
    return {indent + kFolderIconLeft, kFolderIconSide,
            indent + kFolderIconLeft + kFolderIconSide + kFolderTextGap};
}

// What the drive selector shows for a volume: its name, then the network source for a network
// volume, or the label in square brackets where the volume has one (none for a removable
// one); in lower case, by the platform's rule that lower makes in place.
enum class VolumeKind { Removable, Fixed, Network, Optical, Ram };

template <class Path> struct VolumeRow {
    Path root; // where its folders start
    Path text; // what the selector shows
    VolumeKind kind;
};

// The modifier keys held with a click or a key. AltGr is told apart from Ctrl with Alt, which
// is how Windows reports it: the text it types is a character's, not a command's.
struct Modifiers {
    bool ctrl = false, shift = false, alt = false, altGr = false;
};

// The keys that move in a list; Space and Ctrl+A act on the file list's selection.
enum class ListKey { Up, Down, PageUp, PageDown, Home, End, Space, SelectAll };

// A key as a list receives it, before the lists' rules say what it does.
enum class Key { Up, Down, PageUp, PageDown, Home, End, Space, A, Enter, Other };

// Where the pointer is while it drags in the file list: on its rows (row, or -1 under the last
// one) or past the top or the bottom edge of the rows it shows, top the first of them.
struct DragPoint {
    enum class Place { Rows, Above, Below };
    Place place = Place::Rows;
    int row = -1;
    int top = 0;
    int shown = 1;
};

// What opening a folder or a volume did: nothing, other folders with the same files, or new files.
enum class Opened { Nothing, SameFiles, NewFiles };

// What a change of the chooser asks the window to draw again.
enum class ChooserChange {
    Highlight, // the folder list's highlighted row
    Selection, // the file list's flags and focus
    Folders,   // the folder rows, the drive selector's volume
    Names,     // the above and the file list's names
};

// What the window draws again after an opening, if anything.
inline bool redraws(Opened opened) {
    return opened != Opened::Nothing;
}
inline ChooserChange changeOf(Opened opened) {
    return opened == Opened::NewFiles ? ChooserChange::Names : ChooserChange::Folders;
}

enum class ListId { Folders, Files };

// The rows a list shows: the first of them, how many fit, and its height in pixels.
struct ListView {
    int top = 0;
    int shown = 1;
    int height = 0;
};

// An input to one of the chooser's lists, as both platforms' lists receive it. A press, a move
// of the pointer and a double-click give the row at the pointer's height wherever it is across
// (-1 under the last row), and a move its height from the top of the rows shown. Text is what a
// key typed, "\b" for a Backspace, at nowMs.
struct ListEvent {
    enum class Kind { Press, Move, Release, DoubleClick, Key, Text };
    ListId list = ListId::Files;
    Kind kind = Kind::Press;
    Modifiers held;
    int row = -1;
    int y = 0;
    uimodel::Key key = uimodel::Key::Other;
    std::u16string text;
    int64_t nowMs = 0;
    ListView view;
};

// What an input did: whether the list took it (else it goes on to the window), what to draw
// again, the row with the list's caret (the file list's focus, the folder list's highlight),
// the row the view's top goes to so that the caret is shown (-1: it stays), a folder opened,
// which changes the other list's rows as well where it brings new files, and whether the
// pointer's moves count until its button is let go (a drag in the file list).
struct ListChange {
    bool taken = false;
    std::optional<ChooserChange> redraw;
    int caret = -1;
    int top = -1;
    Opened opened = Opened::Nothing;
    bool otherList = false;
    bool drags = false;
};

// Enter opens the folder list's highlighted folder; in the file list it is the window's.
inline bool takesEnter(ListId list) {
    return list == ListId::Folders;
}

template <class Path> class Chooser {
  public:
    explicit Chooser(const FolderSystem<Path>& system) : system_(system) {}

    // The volumes the drive selector offers, in its order.
    void setVolumes(std::vector<VolumeRow<Path>> volumes) { volumes_ = std::move(volumes); }
    const std::vector<VolumeRow<Path>>& volumes() const { return volumes_; }
    // The volume whose root holds folder, the longest one where several do; -1 for none.
    int volumeOf(const Path& folder) const {
        int best = -1;
        for (std::size_t i = 0; i < volumes_.size(); ++i) {
            const Path& root = volumes_[i].root;
            if (system_.contains(root, folder) &&
                (best < 0 || root.size() > volumes_[static_cast<std::size_t>(best)].root.size()))
                best = static_cast<int>(i);
        }
        return best;
    }
    // The selector's row: the volume of the folder the lists show.
    int volumeRow() const { return volumeOf(folder_); }

    // Enters folder, on the volume whose root is given (or, without one, the volume that holds
    // it). Everything is read first: when strict, a folder that cannot be read raises and
    // changes nothing; otherwise (at start-up) it is shown with what could be read. Returns
    // whether the file list's names changed.
    bool enter(const Path& folder, const Path& givenRoot, bool strict) {
        const Path target = system_.normalized(folder);
        const Path root = system_.volumeRoot(target, system_.normalized(givenRoot));
        const bool newFiles = !entered_ || !system_.sameFolder(target, filesFolder_);
        std::vector<Path> subfolders, files;
        try {
            system_.read(target, newFiles, subfolders, files);
        } catch (...) {
            if (strict || !system_.cannotRead(std::current_exception()))
                throw;
        }
        std::vector<Path> names;
        if (newFiles) {
            names.reserve(files.size());
            for (Path& f : files)
                if (isPictureName(f))
                    names.push_back(std::move(f));
            orderNames(names, system_);
        }
        orderNames(subfolders, system_);
        std::vector<FolderRow<Path>> rows = rowsDownTo(root, target);
        const int current = static_cast<int>(rows.size()) - 1;
        const int depth = rows.back().depth;
        for (Path& name : subfolders) {
            Path full = join(target, name);
            rows.push_back({std::move(full), std::move(name), depth + 1, false});
        }
        rows_ = std::move(rows);
        current_ = highlight_ = current;
        root_ = root;
        folder_ = target;
        entered_ = true;
        if (newFiles) {
            filesFolder_ = target;
            names_ = std::move(names);
            selected_.assign(names_.size(), false);
            caret_ = anchor_ = -1;
        }
        return newFiles;
    }
    bool enter(const Path& folder, bool strict) {
        const Path target = system_.normalized(folder);
        const int volume = volumeOf(target);
        return enter(target, volume >= 0 ? volumes_[static_cast<std::size_t>(volume)].root : Path(),
                     strict);
    }

    using Opened = uimodel::Opened;

    // Opens the row, as a double-click or Enter does: nothing for the current folder or no
    // row; raises as enter does.
    Opened openRow(int row) {
        if (row < 0 || row >= static_cast<int>(rows_.size()) ||
            system_.sameFolder(rows_[static_cast<std::size_t>(row)].path, folder_))
            return Opened::Nothing;
        const Path path = rows_[static_cast<std::size_t>(row)].path;
        return enter(path, root_, true) ? Opened::NewFiles : Opened::SameFiles;
    }
    // The volume chosen in the drive selector: its folder entered, unless it is the lists'
    // volume already; raises as enter does, and then the selector shows volumeRow() again.
    Opened chooseVolume(int index) {
        if (index < 0 || index >= static_cast<int>(volumes_.size()) || index == volumeRow())
            return Opened::Nothing;
        const Path& root = volumes_[static_cast<std::size_t>(index)].root;
        return enter(system_.volumeEntry(root), root, true) ? Opened::NewFiles : Opened::SameFiles;
    }

    const std::vector<FolderRow<Path>>& folderRows() const { return rows_; }
    int currentRow() const { return current_; }
    const Path& folder() const { return folder_; }
    const Path& root() const { return root_; }
    // The folder whose names the file list shows, and the names.
    const Path& filesFolder() const { return filesFolder_; }
    const std::vector<Path>& fileNames() const { return names_; }

    // The folder list's highlighted row, which Enter opens: the current folder's when it is
    // entered, then where a click, a key or a typed name puts it.
    int highlightedRow() const { return highlight_; }
    void highlight(int row) {
        if (row >= 0 && row < static_cast<int>(rows_.size()))
            highlight_ = row;
    }
    Opened openHighlighted() { return openRow(highlight_); }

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
    // The selected rows as runs, first to last, in list order: what a list draws.
    std::vector<std::pair<int, int>> selectedRuns() const {
        std::vector<std::pair<int, int>> runs;
        for (int row = 0; row < static_cast<int>(selected_.size()); ++row) {
            if (!selected_[static_cast<std::size_t>(row)])
                continue;
            if (!runs.empty() && runs.back().second == row - 1)
                runs.back().second = row;
            else
                runs.push_back({row, row});
        }
        return runs;
    }
    // The row with the keyboard's focus, and where a range with Shift starts; -1 for none.
    int caret() const { return caret_; }
    int anchor() const { return anchor_; }

    // An input to one of the lists, and what it changed. Opening a folder raises as enter
    // does, and then nothing has changed.
    ListChange on(const ListEvent& event) {
        ListChange change = event.list == ListId::Folders ? onFolders(event) : onFiles(event);
        if (!change.taken)
            return change;
        change.caret = event.list == ListId::Folders ? highlight_ : caret_;
        // A folder opened fills the lists anew, from their first row.
        ListView view = event.view;
        if (change.opened != Opened::Nothing)
            view.top = 0;
        change.top = topShowing(change.caret, view);
        change.otherList = change.opened == Opened::NewFiles;
        change.drags = event.list == ListId::Files && pressing_;
        return change;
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
    static constexpr int kUnchanged = -3, kFirstRow = -2;

    static ListChange taken(std::optional<ChooserChange> redraw = std::nullopt) {
        ListChange change;
        change.taken = true;
        change.redraw = redraw;
        return change;
    }
    static ListChange opening(Opened opened) {
        ListChange change = taken(redraws(opened) ? changeOf(opened) : ChooserChange::Highlight);
        change.opened = opened;
        return change;
    }
    // The keys that move in either list, with any modifiers held.
    static std::optional<ListKey> moveOf(Key key) {
        switch (key) {
        case Key::Up:
            return ListKey::Up;
        case Key::Down:
            return ListKey::Down;
        case Key::PageUp:
            return ListKey::PageUp;
        case Key::PageDown:
            return ListKey::PageDown;
        case Key::Home:
            return ListKey::Home;
        case Key::End:
            return ListKey::End;
        default:
            return std::nullopt;
        }
    }
    // Text typed with Ctrl or Alt is a command's, and searches nothing; AltGr types.
    static bool types(const ListEvent& event) {
        return !(event.held.ctrl || event.held.alt) || event.held.altGr;
    }
    static bool isBackspace(const ListEvent& event) { return event.text == u"\b"; }
    // The view's top row that shows row, or -1 where the rows shown have it already.
    static int topShowing(int row, const ListView& view) {
        const int shown = std::max(view.shown, 1);
        if (row < 0 || (row >= view.top && row < view.top + shown))
            return -1;
        return row < view.top ? row : row - shown + 1;
    }

    // The folder list: a press highlights, a double-click or Enter opens; it has no selection of
    // many rows, so that Space and Ctrl+A are no keys of its own.
    ListChange onFolders(const ListEvent& event) {
        switch (event.kind) {
        case ListEvent::Kind::Press:
            highlight(event.row);
            return taken(ChooserChange::Highlight);
        case ListEvent::Kind::Move:
        case ListEvent::Kind::Release:
            return taken();
        case ListEvent::Kind::DoubleClick:
            if (event.row < 0)
                return taken();
            highlight(event.row);
            return opening(openRow(event.row));
        case ListEvent::Kind::Key:
            if (event.key == Key::Enter && takesEnter(event.list))
                return opening(openHighlighted());
            if (const auto move = moveOf(event.key)) {
                folderKey(*move, event.view.shown);
                return taken(ChooserChange::Highlight);
            }
            return {};
        case ListEvent::Kind::Text:
            if (types(event) &&
                typeInFolders(isBackspace(event) ? std::u16string_view() : event.text,
                              isBackspace(event), event.nowMs))
                return taken(ChooserChange::Highlight);
            return {};
        }
        return {};
    }

    // The file list, a list of many selections; a double-click is a second press, as the
    // system's lists take it.
    ListChange onFiles(const ListEvent& event) {
        switch (event.kind) {
        case ListEvent::Kind::Press:
        case ListEvent::Kind::DoubleClick:
            press(event.row, event.held);
            return taken(ChooserChange::Selection);
        case ListEvent::Kind::Move: {
            DragPoint at;
            at.place = event.y < 0                    ? DragPoint::Place::Above
                       : event.y >= event.view.height ? DragPoint::Place::Below
                                                      : DragPoint::Place::Rows;
            at.row = event.row;
            at.top = event.view.top;
            at.shown = event.view.shown;
            return drag(at) ? taken(ChooserChange::Selection) : taken();
        }
        case ListEvent::Kind::Release:
            release();
            return taken();
        case ListEvent::Kind::Key:
            if (const auto move = moveOf(event.key)) {
                fileKey(*move, event.held, event.view.shown);
            } else if (event.held.ctrl && event.key == Key::Space) {
                fileKey(ListKey::Space, event.held, event.view.shown);
            } else if (event.held.ctrl && event.key == Key::A) {
                fileKey(ListKey::SelectAll, event.held, event.view.shown);
            } else {
                return {};
            }
            return taken(ChooserChange::Selection);
        case ListEvent::Kind::Text:
            if (types(event) && typeInFiles(isBackspace(event) ? std::u16string_view() : event.text,
                                            isBackspace(event), event.nowMs))
                return taken(ChooserChange::Selection);
            return {};
        }
        return {};
    }

    void folderKey(ListKey key, int pageRows) {
        if (const int row = moved(key, highlight_, static_cast<int>(rows_.size()), pageRows);
            row >= 0)
            highlight_ = row;
    }
    // A click on a row, as the system's lists of many selections take it: alone it selects the
    // row alone; with Shift it selects the rows from the anchor to it alone; with Ctrl it turns
    // the row's flag over. The row takes the focus, and the anchor but with Shift.
    void press(int row, Modifiers held) {
        if (row < 0 || row >= static_cast<int>(names_.size()))
            return;
        if (held.ctrl) {
            selected_[static_cast<std::size_t>(row)] = !selected_[static_cast<std::size_t>(row)];
        } else {
            if (!held.shift || anchor_ < 0)
                anchor_ = row;
            selectRange(row);
        }
        if (!held.shift)
            anchor_ = row;
        caret_ = row;
        pressing_ = true;
    }
    // The pointer moved with the button held since a press: the rows from the anchor to the row
    // it points at are selected alone. Under the last row it points at the last; past an edge of
    // the rows shown, at the row beyond that edge, so that the list scrolls a row a move.
    bool drag(DragPoint at) {
        const int count = static_cast<int>(names_.size());
        if (count == 0)
            return false;
        int row = at.row >= 0 ? at.row : count - 1;
        if (at.place == DragPoint::Place::Above)
            row = std::max(at.top - 1, 0);
        else if (at.place == DragPoint::Place::Below)
            row = std::min(at.top + std::max(at.shown, 1), count - 1);
        if (!pressing_ || anchor_ < 0 || row >= count || row == caret_)
            return false;
        selectRange(row);
        caret_ = row;
        return true;
    }
    void release() { pressing_ = false; }
    // A key in the file list: the focus moves (by pageRows for the page keys) and the selection
    // follows as a click there would; with Ctrl the focus moves alone. Space selects the
    // focused row alone, or with Ctrl turns its flag over; Ctrl+A selects every row.
    void fileKey(ListKey key, Modifiers held, int pageRows) {
        const int count = static_cast<int>(names_.size());
        if (key == ListKey::SelectAll) {
            selectAll(true);
            return;
        }
        if (key == ListKey::Space) {
            if (caret_ >= 0 && caret_ < count)
                press(caret_, {held.ctrl, false});
            release();
            return;
        }
        const int row = moved(key, caret_, count, pageRows);
        if (row < 0)
            return;
        if (held.ctrl && !held.shift) {
            caret_ = row;
            return;
        }
        press(row, {false, held.shift});
        release();
    }

    // A key typed in a list at nowMs: text that extends, or a Backspace that shortens, the
    // name searched for, which starts anew after a pause (PrefixSearch). The folder list
    // highlights, and the file list selects alone, the first row whose name starts with it; an
    // empty name puts the highlight, or the focus, on the first row. Control characters search
    // nothing. Returns whether the list changed.
    bool typeInFolders(std::u16string_view text, bool backspace, int64_t nowMs) {
        const int row = typed(folderSearch_, rows_, text, backspace, nowMs);
        if (row == kUnchanged || rows_.empty())
            return false;
        if (row == kFirstRow)
            highlight_ = 0;
        else if (row >= 0)
            highlight_ = row;
        return true;
    }
    bool typeInFiles(std::u16string_view text, bool backspace, int64_t nowMs) {
        const int row = typed(fileSearch_, names_, text, backspace, nowMs);
        if (row == kUnchanged || names_.empty())
            return false;
        if (row == kFirstRow) {
            caret_ = 0; // the focus, the flags as they are
        } else if (row >= 0) {
            press(row, {});
            release();
        }
        return true;
    }

    // The root's row, then a row for each folder from the root down to target.
    std::vector<FolderRow<Path>> rowsDownTo(const Path& root, const Path& target) const {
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
        return rows;
    }

    // The rows from the anchor to row selected, and no other.
    void selectRange(int row) {
        selectAll(false);
        select(std::min(anchor_, row), std::max(anchor_, row), true);
    }

    // Where a key moves from row in a list of count rows; -1 where it goes nowhere. From no row
    // every key lands on the first.
    static int moved(ListKey key, int row, int count, int pageRows) {
        if (count == 0)
            return -1;
        if (row < 0)
            return 0;
        const int page = std::max(pageRows - 1, 1);
        switch (key) {
        case ListKey::Up:
            return std::max(row - 1, 0);
        case ListKey::Down:
            return std::min(row + 1, count - 1);
        case ListKey::PageUp:
            return std::max(row - page, 0);
        case ListKey::PageDown:
            return std::min(row + page, count - 1);
        case ListKey::Home:
            return 0;
        case ListKey::End:
            return count - 1;
        case ListKey::Space:
        case ListKey::SelectAll:
            break;
        }
        return -1;
    }

    static const Path& nameOf(const FolderRow<Path>& row) { return row.name; }
    static const Path& nameOf(const Path& name) { return name; }

    // The row a typed key finds: kUnchanged for a key that searches nothing, kFirstRow for an
    // empty name, -1 where no row starts with it.
    template <class Rows>
    int typed(PrefixSearch& search, const Rows& rows, std::u16string_view text, bool backspace,
              int64_t nowMs) const {
        if (!backspace && (text.empty() || text.front() < 0x20 || text.front() == 0x7F))
            return kUnchanged;
        if (!search.feed(backspace, text, nowMs))
            return kUnchanged;
        if (search.prefix().empty())
            return kFirstRow;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (system_.startsWith(nameOf(rows[i]), search.prefix()))
                return static_cast<int>(i);
        return -1;
    }

    const FolderSystem<Path>& system_;
    std::vector<VolumeRow<Path>> volumes_;
    std::vector<FolderRow<Path>> rows_;
    int current_ = -1, highlight_ = -1;
    Path root_, folder_, filesFolder_;
    std::vector<Path> names_;
    std::vector<bool> selected_; // one a name
    int caret_ = -1, anchor_ = -1;
    bool pressing_ = false;
    PrefixSearch folderSearch_, fileSearch_;
    bool entered_ = false;
};

// What a window's lists ask of the window that owns their chooser: the chooser, and a redraw
// of what a change touched.
template <class ChooserType> class ChooserWindow {
  public:
    virtual ChooserType& chooser() = 0;
    virtual void chooserChanged(ChooserChange change) = 0;
    // Draws again what entering a folder changed, if anything.
    void entered(Opened opened) {
        if (redraws(opened))
            chooserChanged(changeOf(opened));
    }
    // Gives an input of one of the lists to the chooser and draws again what it changed; the
    // list then puts its view's top where the change says.
    ListChange input(const ListEvent& event) {
        const ListChange change = chooser().on(event);
        if (change.redraw)
            chooserChanged(*change.redraw);
        return change;
    }

  protected:
    ~ChooserWindow() = default;
};

template <class Text, class Lower>
Text volumeText(const Text& name, VolumeKind kind, const Text* label, const Text* remote,
                Lower lower) {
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
    lower(text);
    return text;
}

} // namespace jr::uimodel
