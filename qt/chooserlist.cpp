// The chooser's lists' input.
#include "chooserlist.h"

#include "application.h"

#include <algorithm>

namespace jr::ui {

TChooserList::TChooserList(QWidget* parent, ChooserWindow& window, uimodel::ListId list,
                           int itemHeight)
    : QListWidget(parent), window_(window), list_(list), itemHeight_(itemHeight) {}

// Top row, rows that fit whole, and height in pixels. A viewport 100 high with rows of 16 gives 6,
// the last 4 pixels not counted; the count is at least 1 even in a tiny view, and an empty list
// has top 0.
uimodel::ListView TChooserList::view() const {
    const QModelIndex top = indexAt(QPoint(0, 0));
    const int height = viewport()->height();
    return {top.isValid() ? top.row() : 0, std::max(height / itemHeight_, 1), height};
}

uimodel::ListEvent TChooserList::pointerEvent(uimodel::ListEvent::Kind kind,
                                              const QMouseEvent& event) const {
    uimodel::ListEvent e;
    e.kind = kind;
    e.held = modifiersOf(event.modifiers());
    const QPoint at = event.position().toPoint();
    // Only x is clamped, so a drag that leaves by the side still finds the row at its height.
    // Where there is no row at that height the event carries row -1, and y tells where the pointer
    // was.
    const QModelIndex index =
        indexAt(QPoint(std::clamp(at.x(), 0, std::max(viewport()->width() - 1, 0)), at.y()));
    e.row = index.isValid() ? index.row() : -1;
    e.y = at.y();
    return e;
}

// The view is measured just before the chooser gets the event, so that it reckons with what is on
// show now. A top outside the present rows, such as -1, leaves the scroll position alone.
bool TChooserList::forward(uimodel::ListEvent event) {
    event.list = list_;
    event.view = view();
    const uimodel::ListChange change = window_.input(event);
    if (change.top >= 0 && change.top < count())
        scrollTo(model()->index(change.top, 0), QAbstractItemView::PositionAtTop);
    return change.taken;
}

// The base class is not called, here or in the other mouse handlers: Qt would otherwise change the
// selection itself beside the chooser. The focus must therefore be set by hand, which happens for
// any button.
void TChooserList::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        forward(pointerEvent(uimodel::ListEvent::Kind::Press, *event));
}

void TChooserList::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() is always NoButton; the buttons held are in buttons().
    if (event->buttons() & Qt::LeftButton)
        forward(pointerEvent(uimodel::ListEvent::Kind::Move, *event));
}

void TChooserList::mouseReleaseEvent(QMouseEvent* event) {
    forward(pointerEvent(uimodel::ListEvent::Kind::Release, *event));
}

void TChooserList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        guarded([&] { forward(pointerEvent(uimodel::ListEvent::Kind::DoubleClick, *event)); });
}

void TChooserList::keyPressEvent(QKeyEvent* event) {
    uimodel::ListEvent e;
    e.kind = uimodel::ListEvent::Kind::Key;
    e.held = modifiersOf(event->modifiers());
    e.key = keyOf(event->key());
    bool taken = true; // a folder that could not be opened has had its box
    // If forward throws, the assignment never happens and taken stays true, so the key goes
    // neither to the search nor to the window.
    guarded([&] { taken = forward(e); });
    // Second try, as text: a letter that the list did not take as a key comes back with its
    // characters and the time, which the search by name needs.
    if (!taken && (event->key() == Qt::Key_Backspace || !event->text().isEmpty())) {
        e.kind = uimodel::ListEvent::Kind::Text;
        e.text = event->key() == Qt::Key_Backspace ? std::u16string(u"\b")
                                                   : event->text().toStdU16String();
        e.nowMs = clock_.now();
        taken = forward(e);
    }
    // What the lists do not take goes on to the window.
    if (!taken)
        QWidget::keyPressEvent(event);
}

} // namespace jr::ui
