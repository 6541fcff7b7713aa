// The toolkit exposes a top-level widget as a filler and says of no item view that it takes
// several rows; these objects say both, and leave the rest as the toolkit has it.
#include "accessible.h"

#include "filelistbox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QPointer>
#include <vector>

namespace jr::ui {

namespace {

// One row of the file list, by its place: it reads the row as it is now.
class RowAccessible final : public QAccessibleInterface {
  public:
    RowAccessible(QListWidget* list, int row) : list_(list), row_(row) {}

    // Tested anew at each call: the pointer goes null with the list, and the place is compared
    // with the present count. An object for row 5 is invalid while the list holds five rows and
    // valid again once it holds six.
    bool isValid() const override { return list_ && row_ < list_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    // Only the name is answered. Every other kind of text, and a row that is no longer there,
    // gives an empty string.
    QString text(QAccessible::Text t) const override {
        const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
        return t == QAccessible::Name && item ? item->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
        if (!item)
            return {};
        // This rectangle is in the viewport's coordinates, so the viewport maps it to the screen;
        // mapping by the list itself would leave out the offset of its frame.
        const QRect r = list_->visualItemRect(item);
        return QRect(list_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
        if (!item)
            return s;
        s.selectable = s.focusable = true;
        s.selected = item->isSelected();
        s.focused = list_->hasFocus() && list_->currentRow() == row_;
        // A row partly scrolled out still intersects the viewport and counts as visible; only one
        // wholly outside is marked invisible.
        s.invisible = !list_->viewport()->rect().intersects(list_->visualItemRect(item));
        return s;
    }

  private:
    QPointer<QListWidget> list_;
    int row_;
};

// The file list: the toolkit's widget object with its rows as children, and the state that it
// takes several rows, by Ctrl and Shift.
class FileListAccessible final : public QAccessibleWidget {
  public:
    explicit FileListAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
    // The row objects are registered with the toolkit, so they are given up by id, which both
    // unregisters and deletes them. An id of 0 is a row that nobody asked for.
    ~FileListAccessible() override {
        for (const QAccessible::Id id : rows_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        s.extSelectable = true;
        return s;
    }
    int childCount() const override { return list()->count(); }
    // Makes a row's object when it is first asked for and returns the same one from then on. If
    // row 3 is asked for first, rows_ grows to four slots, and only slot 3 gets an id.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= list()->count())
            return nullptr;
        if (static_cast<std::size_t>(index) >= rows_.size())
            rows_.resize(static_cast<std::size_t>(index) + 1, 0);
        // Taken after the resize, which may move the slots and would leave an earlier reference
        // dangling.
        QAccessible::Id& id = rows_[static_cast<std::size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new RowAccessible(list(), index));
        return QAccessible::accessibleInterface(id);
    }
    // Matches by identity, which works because child() keeps one object per row. A row never asked
    // for has no object to match, and a stranger gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i] && QAccessible::accessibleInterface(rows_[i]) == child)
                return static_cast<int>(i);
        return -1;
    }
    // The point comes in screen coordinates, while indexAt wants the viewport's. A point on no row
    // gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(at);
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow())
                                                               : nullptr;
    }

  private:
    QListWidget* list() const { return static_cast<QListWidget*>(widget()); }
    // Ids by row, 0 for none yet; mutable because child() is const and fills them in.
    mutable std::vector<QAccessible::Id> rows_;
};

// The caller's pointer, not a copy of the text: the string must last as long as the factory may be
// asked.
const char* gMainWindowClass = nullptr;

// The toolkit asks with the class name from the object's meta-object, then with its base classes'
// names until it gets an object. Null therefore means that the next factory or base class is
// tried, ending in the toolkit's own object.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (gMainWindowClass && className == QLatin1String(gMainWindowClass))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String(TFileListBox::staticMetaObject.className()))
        return new FileListAccessible(static_cast<QListWidget*>(object));
    return nullptr;
}

} // namespace

void installAccessibility(const char* mainWindowClass) {
    gMainWindowClass = mainWindowClass;
    // A static's initializer runs once, so a second call changes the class name but does not
    // install again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace jr::ui
