// The main window: controls, places, tab order, hints and the three handlers.
#include "mainwindow.h"

#include "accessible.h"
#include "application.h"
#include "directorylistbox.h"
#include "drivecombobox.h"
#include "filelistbox.h"
#include "msgbox.h"
#include "progressform.h"
#include "spinedit.h"
#include "windowfont.h"

#include "uimodel/layout.h"
#include "uimodel/texts.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <algorithm>

namespace jr::ui {

namespace {

// The two boxes of the run, shown as the application's message boxes.
class WindowDialogs : public RunDialogs {
  public:
    bool confirm(const std::string& text) override {
        return uimodel::confirmed(
            messageDlg(QString::fromUtf8(text), MsgKind::Confirmation, mbYes | mbNo));
    }
    void inform(const std::string& text) override {
        messageDlg(QString::fromUtf8(text), MsgKind::Information, mbOK);
    }
};

// The widget that takes the focus for a control: a limit field's edit, else the control.
QWidget* focusTarget(QWidget* control) {
    if (auto* field = qobject_cast<TSpinEdit*>(control))
        return field->Edit();
    return control;
}

// A label sizes itself to its caption: the stated size, or more where the font draws wider.
QLabel* autoSized(QLabel* label) {
    const QFontMetrics fm(label->font());
    const int ink = std::max(fm.horizontalAdvance(label->text()),
                             fm.tightBoundingRect(label->text()).right() + 1);
    if (ink > label->width())
        label->resize(ink, label->height());
    return label;
}

} // namespace

TForm1::TForm1(const QString& startFolder, std::vector<Volume> volumes, QWidget* parent)
    : TForm1(QFile::encodeName(startFolder), std::move(volumes), parent) {}

TForm1::TForm1(const QByteArray& startFolder, std::vector<Volume> volumes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      watcher_(new WindowRunWatcher(this)) {
    chooser_.setVolumes(volumeRows(volumes));
    setUpFrame();
    QWidget* made[uimodel::kControlCount] = {};
    makeControls(made);
    keepControls(made);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    openStartFolder(startFolder);
}

void TForm1::setUpFrame() {
    installAccessibility(staticMetaObject.className());
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf16(uimodel::kMainWindowCaption));
    const QFont font = windowFont();
    setFont(font);
    QToolTip::setFont(font);
    setFixedSize(uimodel::kMainWindowRect.width, uimodel::kMainWindowRect.height);
    move(uimodel::kMainWindowRect.left, uimodel::kMainWindowRect.top);
}

QWidget* TForm1::makeControl(const uimodel::ControlSpec& c) {
    const QString caption = c.caption ? QString::fromUtf16(c.caption) : QString();
    switch (c.cls) {
    case uimodel::ControlClass::Label:
        return new QLabel(caption, this);
    case uimodel::ControlClass::FolderList:
        return new TDirectoryListBox(this, *this);
    case uimodel::ControlClass::FileList:
        return new TFileListBox(this, *this);
    case uimodel::ControlClass::DriveSelector:
        return new TDriveComboBox(this, *this);
    case uimodel::ControlClass::LimitField: {
        auto* field = new TSpinEdit(this);
        field->SetText(caption);
        return field;
    }
    case uimodel::ControlClass::Button: {
        auto* button = new QPushButton(caption, this);
        button->installEventFilter(this);
        return button;
    }
    }
    return nullptr;
}

void TForm1::makeControls(QWidget* (&made)[uimodel::kControlCount]) {
    // Made from the layout table, in its order, which is also the tab order.
    const auto controls = uimodel::mainWindowControls();
    QWidget* previous = nullptr;
    for (int i = 0; i < uimodel::kControlCount; ++i) {
        const uimodel::ControlSpec& c = controls[i];
        QWidget* w = makeControl(c);
        w->setObjectName(QString::fromLatin1(c.name));
        w->setGeometry(c.rect.left, c.rect.top, c.rect.width, c.rect.height);
        if (auto* label = qobject_cast<QLabel*>(w))
            autoSized(label);
        describe(w, i);
        if (c.takesFocus) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
        made[i] = w;
    }
    // A field's label is its buddy.
    for (int i = 0; i < uimodel::kControlCount; ++i)
        if (const int label = uimodel::labelOf(i); label >= 0)
            static_cast<QLabel*>(made[label])->setBuddy(focusTarget(made[i]));
}

void TForm1::describe(QWidget* w, int index) {
    const char16_t* hint = uimodel::mainWindowControls()[index].hint;
    if (hint) {
        w->setToolTip(QString::fromUtf16(hint));
        w->setToolTipDuration(uimodel::kHintShowMs);
    }
    // What a screen reader says of it; a limit field's is said of its edit, which takes the
    // focus, too.
    if (const char16_t* accessible = uimodel::accessibleName(index)) {
        const QString name = QString::fromUtf16(accessible);
        // The toolkit names a drop-down list by its value alone; what it chooses is said as its
        // description.
        const bool namedByValue =
            uimodel::mainWindowControls()[index].cls == uimodel::ControlClass::DriveSelector;
        const QString description = hint           ? QString::fromUtf16(hint)
                                    : namedByValue ? name
                                                   : QString();
        for (QWidget* named : {w, focusTarget(w)}) {
            named->setAccessibleName(name);
            named->setAccessibleDescription(description);
        }
    }
}

void TForm1::keepControls(QWidget* const (&made)[uimodel::kControlCount]) {
    Label1 = static_cast<QLabel*>(made[uimodel::Label1]);
    Label2 = static_cast<QLabel*>(made[uimodel::Label2]);
    DirectoryListBox1 = static_cast<TDirectoryListBox*>(made[uimodel::DirectoryListBox1]);
    FileListBox1 = static_cast<TFileListBox*>(made[uimodel::FileListBox1]);
    DriveComboBox1 = static_cast<TDriveComboBox*>(made[uimodel::DriveComboBox1]);
    SpinEdit1 = static_cast<TSpinEdit*>(made[uimodel::SpinEdit1]);
    SpinEdit2 = static_cast<TSpinEdit*>(made[uimodel::SpinEdit2]);
    Button1 = static_cast<QPushButton*>(made[uimodel::Button1]);
    Button2 = static_cast<QPushButton*>(made[uimodel::Button2]);
    Button3 = static_cast<QPushButton*>(made[uimodel::Button3]);
}

void TForm1::openStartFolder(const QByteArray& startFolder) {
    // A start folder that cannot be read still opens the window, showing what can be shown.
    chooser_.enter(startFolder.toStdString(), false);
    DriveComboBox1->draw();
    chooserChanged(ChooserChange::Names);
    DirectoryListBox1->setFocus(Qt::OtherFocusReason);
}

void TForm1::chooserChanged(ChooserChange change) {
    switch (change) {
    case ChooserChange::Names:
        FileListBox1->draw();
        [[fallthrough]];
    case ChooserChange::Folders:
        DirectoryListBox1->draw();
        DriveComboBox1->drawVolume();
        break;
    case ChooserChange::Highlight:
        DirectoryListBox1->drawHighlight();
        break;
    case ChooserChange::Selection:
        FileListBox1->drawSelection();
        break;
    }
}

TForm1::~TForm1() = default;

RunRequest TForm1::runRequest() const {
    uimodel::Choice<std::string> chosen = chooser_.choice();
    return RunRequest{std::move(chosen.folder), std::move(chosen.names), SpinEdit1->Value(),
                      SpinEdit2->Value()};
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        DirectoryListBox1->setFocus(Qt::ActiveWindowFocusReason);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closed while a run works, the window waits for the picture being written, then closes.
    if (!watcher_->closeAsked()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::Button1Click() {
    WindowDialogs dialogs;
    // The run's first error is shown here, so that the view learns when it has been answered.
    guarded([&] { runBatch(runRequest(), dialogs, *watcher_); });
    watcher_->endBoxAnswered();
}

void TForm1::Button2Click() {
    chooser_.selectAll(true);
    chooserChanged(ChooserChange::Selection);
}

void TForm1::Button3Click() {
    chooser_.selectAll(false);
    chooserChanged(ChooserChange::Selection);
}

} // namespace jr::ui
