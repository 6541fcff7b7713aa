// The main window: controls, places, tab order, hints and the three handlers.
#include "unit1.h"

#include "application.h"
#include "directorylistbox.h"
#include "drivecombobox.h"
#include "filelistbox.h"
#include "msgbox.h"
#include "spinedit.h"
#include "windowfont.h"

#include <QFile>
#include <algorithm>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

namespace jr::ui {

// Builds a window of fixed size with its lists, limits and buttons, and starts a batch run on what
// the user chose. The constructor links the drive selector to the folder list and the folder list
// to the file list, then shows the start folder in them. Button1Click gives runBatch two adapters:
// Chooser, which answers its questions from the widgets, and WindowDialogs, which shows its texts
// as message boxes. The other two buttons only change the selection.
const char* const kForm1Caption = "Изменение размера группы JPG рисунков";

namespace {

constexpr int kHintDurationMs = 2500;

// The two boxes of the run, shown as the application's message boxes.
class WindowDialogs : public RunDialogs {
  public:
    // Passes on messageDlg's code: mrYes, mrNo (also for Escape), or mrCancel when the box is
    // closed by its title bar or Alt+F4. A caller has to expect all three.
    int confirm(const std::string& text) override {
        return messageDlg(QString::fromUtf8(text), MsgKind::Confirmation, mbYes | mbNo);
    }
    void inform(const std::string& text) override {
        messageDlg(QString::fromUtf8(text), MsgKind::Information, mbOK);
    }
};

template <class W> W* place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
    return w;
}

// A label sizes itself to its caption: the stated size, or more where the font draws wider.
QLabel* autoSized(QLabel* label) {
    const QFontMetrics fm(label->font());
    // A last glyph can reach past its advance, so the larger of the two widths counts. right() is
    // the last pixel inside, hence the 1: a right edge of 79 needs 80 pixels, and a label 76 wide
    // grows to 80.
    const int ink = std::max(fm.horizontalAdvance(label->text()),
                             fm.tightBoundingRect(label->text()).right() + 1);
    if (ink > label->width())
        label->resize(ink, label->height());
    return label;
}

void hint(QWidget* w, const char* text) {
    w->setToolTip(QString::fromUtf8(text));
    w->setToolTipDuration(kHintDurationMs);
}

} // namespace

// Keeps no copy: each call asks the widgets at that moment, so the answers change when the
// selection or the limits do. Folder and names are handed over as bytes, without going through
// QString here.
class TForm1::Chooser : public ChooserState {
  public:
    explicit Chooser(const TForm1& form) : form_(form) {}
    std::string currentFolder() const override {
        return form_.FileListBox1->DirectoryBytes().toStdString();
    }
    int32_t itemCount() const override { return form_.FileListBox1->ItemCount(); }
    std::string itemName(int32_t index) const override {
        return form_.FileListBox1->NameBytes(index).toStdString();
    }
    bool itemSelected(int32_t index) const override { return form_.FileListBox1->Selected(index); }
    // A limit that cannot be read as a number arrives as the field's minValue_, not as an error.
    int32_t widthLimit() const override { return form_.SpinEdit1->Value(); }
    int32_t heightLimit() const override { return form_.SpinEdit2->Value(); }

  private:
    const TForm1& form_;
};

TForm1::TForm1(const QString& startFolder, QWidget* parent)
    : TForm1(QFile::encodeName(startFolder), parent) {}

// Takes the folder as bytes, so a name that does not decode cleanly is still passed on whole.
// chooser_ is made before the widgets exist; that works because it only stores the reference, and
// it must not be asked anything until they are created below.
TForm1::TForm1(const QByteArray& startFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      chooser_(new Chooser(*this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kForm1Caption));
    const QFont font = windowFont();
    // Set before the labels are made, because autoSized measures with the font they take from the
    // window.
    setFont(font);
    // This one is static and changes the hints of the whole application.
    QToolTip::setFont(font);
    setFixedSize(295, 239);
    move(192, 114);

    // Created in this order; where two touch, the later lies above.
    Label1 = autoSized(place(new QLabel(QString::fromUtf8("Новая ширина:"), this), 8, 160, 76, 13));
    Label2 = autoSized(place(new QLabel(QString::fromUtf8("Новая высота:"), this), 144, 160, 75, 13));
    DirectoryListBox1 = place(new TDirectoryListBox(this), 0, 24, 145, 97);
    FileListBox1 = place(new TFileListBox(this), 144, 0, 145, 121);
    DriveComboBox1 = place(new TDriveComboBox(this), 0, 0, 145, 19);
    SpinEdit1 = place(new TSpinEdit(this), 8, 176, 121, 22);
    SpinEdit2 = place(new TSpinEdit(this), 144, 176, 121, 22);
    Button1 = place(new QPushButton(QString::fromUtf8("Изменить размер"), this), 88, 208, 113, 25);
    Button2 = place(new QPushButton(QString::fromUtf8("Выделить все"), this), 8, 128, 97, 25);
    Button3 =
        place(new QPushButton(QString::fromUtf8("Снять отметку со всех"), this), 160, 128, 129, 25);

    const std::pair<QWidget*, const char*> names[] = {{Label1, "Label1"},
                                                      {Label2, "Label2"},
                                                      {DirectoryListBox1, "DirectoryListBox1"},
                                                      {FileListBox1, "FileListBox1"},
                                                      {DriveComboBox1, "DriveComboBox1"},
                                                      {SpinEdit1, "SpinEdit1"},
                                                      {SpinEdit2, "SpinEdit2"},
                                                      {Button1, "Button1"},
                                                      {Button2, "Button2"},
                                                      {Button3, "Button3"}};
    for (const auto& [w, name] : names)
        w->setObjectName(QString::fromLatin1(name));

    SpinEdit1->SetValue(800);
    SpinEdit2->SetValue(600);

    hint(FileListBox1, "Отметьте файлы удерживая клавишу Ctrl и щелкая левой кнопкой мыши");
    hint(SpinEdit1, "Введите максимальную ширину нового размера");
    hint(SpinEdit2, "Введите максимальную высоту нового размера");
    hint(Button1, "Нажатие кнопки приведёт к изменению размера всех отмеченных рисунков. "
                  "Убедитесь, что все параметры заданы верно.");
    hint(Button2, "Нажатию кнопки приведёт к отметке всех файлов папки");
    hint(Button3, "Нажатие кнопки приведёт к снятию отметки со всех файлов в папке");

    // Each call puts its second widget right after its first, so the pairs must run in chain
    // order. The result differs from the order of creation, which Qt would use otherwise.
    setTabOrder(DirectoryListBox1, FileListBox1);
    setTabOrder(FileListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, SpinEdit1);
    setTabOrder(SpinEdit1, SpinEdit2);
    setTabOrder(SpinEdit2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    for (QPushButton* button : {Button1, Button2, Button3})
        button->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });

    // The chooser chain, filled from the start folder.
    DirectoryListBox1->SetFileList(FileListBox1);
    // Both links are made before the first folder is shown, so the lists are already joined when
    // ShowDirectoryBytes runs.
    DriveComboBox1->SetDirList(DirectoryListBox1);
    // A start folder that cannot be read still opens the window, showing what can be shown.
    const auto& volumes = DriveComboBox1->Volumes();
    // The lookup needs the decoded name, while the folder itself is passed on as bytes. A negative
    // index means that no volume holds the folder, and "/" then serves as the root.
    const int volume = volumeOf(volumes, QFile::decodeName(startFolder));
    DirectoryListBox1->ShowDirectoryBytes(
        startFolder, volume >= 0 ? QFile::encodeName(volumes[volume].mountPath) : "/");
    // Asks the list for the folder it ended up with, which need not be startFolder.
    DriveComboBox1->ShowVolumeOf(DirectoryListBox1->Directory());
    DirectoryListBox1->setFocus(Qt::OtherFocusReason);
}

// Chooser is no QObject child, so Qt does not delete it. The delete belongs here, where the class
// is fully defined; the child widgets go later, in the base destructor.
TForm1::~TForm1() {
    delete chooser_;
}

const ChooserState& TForm1::chooserState() const {
    return *chooser_;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show moves the focus; a later one leaves it where the user had it.
    if (!shown_) {
        shown_ = true;
        DirectoryListBox1->setFocus(Qt::ActiveWindowFocusReason);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        // Outside a dialog a plain push button does not answer Enter, so the filter clicks it. The
        // handler runs inside click(), before the key is reported as used up.
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Button1Click() {
    // Lives only for this call, so runBatch must not keep a reference to it.
    WindowDialogs dialogs;
    runBatch(*chooser_, dialogs);
}

void TForm1::Button2Click() {
    FileListBox1->SelectAllNames();
}

void TForm1::Button3Click() {
    FileListBox1->ClearAllNames();
}

} // namespace jr::ui
