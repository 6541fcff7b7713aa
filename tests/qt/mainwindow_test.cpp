// The main window and its chooser, headless: layout, lists, selection, limit fields, a run.
#include "application.h"
#include "base/errors.h"
#include "directorylistbox.h"
#include "drivecombobox.h"
#include "filelistbox.h"
#include "files/fileio.h"
#include "mainwindow.h"
#include "msgbox.h"
#include "spinedit.h"
#include "testkit.h"
#include "testutil.h"
#include "uitestutil.h"
#include "volumes.h"

#include <QAccessible>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <fstream>

using namespace jr::ui;
using jrtest::ModalAnswerer;
using jrtest::TempDir;
namespace fs = std::filesystem;

// QtTest runs the private slots in the order declared here, and a slot with a matching _data slot
// once for each row that one adds. The tests with a window build their own, nearly all on a fresh
// TempDir, so one test's files and selection don't reach the next; what belongs to the
// application, such as its style and icon theme, does. A new test must be declared under private
// slots, or moc doesn't list it and it doesn't run.
class FormTest : public QObject {
    Q_OBJECT
  private slots:
    // QtTest calls this once before the first test, so the timing is installed before any window
    // is built; hints() later reads the two tooltip delays back from a form's style.
    void initTestCase() { installHintTiming(); }
    void windowSettings();
    void controlPlaces_data();
    void controlPlaces();
    void tabOrder();
    void hints();
    void accessibleNames();
    void drawnAtTheScreensScale();
    void fileListShowsPicturesSorted();
    void folderChangeClearsSelection();
    void selectAllThenPlainClick();
    void dragPastTheEdgesOfTheList();
    void prefixSearch();
    void folderThatCannotBeEnteredKeepsTheLists();
    void driveThatCannotBeEnteredKeepsTheLists();
    void spinValueRule_data();
    void spinValueRule();
    void spinStepping();
    void spinKeyFilter();
    void arrowButtonTiming();
    void volumesFromMountTable();
    void resizeRunFromTheWindow();
    void captionsFitTheirControls_data();
    void captionsFitTheirControls();
    void enterPressesTheFocusedButton();
    void selectAllIsOneRange();
    void startInAFolderThatCannotBeRead();
    void folderNameThatIsNotUtf8();
    void folderListBackspaceToEmptyPrefix();
    void closeNamesWriteTheRowsFile_data();
    void closeNamesWriteTheRowsFile();
};

namespace {

// Makes a file of one byte, which is no JPEG: enough where a test looks at names and selection.
// Tests that start a resize write real pictures from makeJpeg instead. The stream is a temporary,
// closed at the end of the statement, so the file is complete when the function returns.
void touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

// Reads the path's bytes as UTF-8, so it suits names that are valid UTF-8. folderNameThatIsNotUtf8
// has one that is not, and compares raw bytes instead.
QString qpath(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// The names in row order, so comparing the result with an expected list checks the sorting as well
// as the content.
QStringList names(const TFileListBox* list) {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
        out << list->Name(i);
    return out;
}

// Asks the list row by row, so the result ascends whatever the order of the clicks: choosing row 2
// and then row 1 still gives {1, 2}. Expected lists in the tests must be written in ascending
// order.
QList<int> selectedRows(const TFileListBox* list) {
    QList<int> out;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->Selected(i))
            out << i;
    return out;
}

// The application's main window while the test runs, for the boxes' owner.
struct MainWindowGuard {
    // Declare the guard after the form. Locals are destroyed in reverse order, so the pointer is
    // cleared while the window still exists, also when a failed QCOMPARE returns from the test
    // early.
    explicit MainWindowGuard(QWidget* w) { setMainWindow(w); }
    ~MainWindowGuard() { setMainWindow(nullptr); }
};

// The point is in the viewport's coordinates, so mouse events made with it must go to
// list->viewport(), not to the list. The row must exist, and one that is scrolled out of view
// gives a point outside the viewport.
QPoint centreOfRow(TFileListBox* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

} // namespace

// Checks what a new window shows before anything is done to it: first the fixed properties, which
// need no screen, then the focus, which needs the window shown and active.
void FormTest::windowSettings() {
    TempDir dir;
    TForm1 form(qpath(dir.path()));
    QCOMPARE(form.windowTitle(), QString::fromUtf8("Изменение размера группы JPG рисунков"));
    QCOMPARE(form.size(), QSize(295, 239));
    QCOMPARE(form.minimumSize(), form.maximumSize()); // cannot be resized
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Read before show(), while no window manager can have moved the window.
    QCOMPARE(form.pos(), QPoint(192, 114));
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.SpinEdit1->Value(), 800);
    QCOMPARE(form.SpinEdit2->Value(), 600);
    QCOMPARE(form.FileListBox1->Mask(), QStringLiteral("*.jpg"));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The cast gives both sides of the comparison the same pointer type.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.DirectoryListBox1));

    // An empty folder: the two selection buttons do nothing and show nothing. A box they opened
    // would be answered and counted here rather than block the test.
    QCOMPARE(form.FileListBox1->ItemCount(), 0);
    ModalAnswerer answer;
    answer.next([](QWidget*) {}, 300, false);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    // Lets the event loop run before the count is read, so that a box opened late, from a queued
    // event, would be noticed too.
    QTest::qWait(400);
    QCOMPARE(answer.opened(), 0);
}

// One row for each control. The name must be the widget's object name, by which controlPlaces()
// finds it. The caption is compared for labels and buttons alone; the lists and fields leave it
// empty.
void FormTest::controlPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("takesFocus"); // the order among those that do: tabOrder()
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << "Label1" << QRect(8, 160, 76, 13) << false << "Новая ширина:";
    QTest::newRow("Label2") << "Label2" << QRect(144, 160, 75, 13) << false << "Новая высота:";
    QTest::newRow("DirectoryListBox1")
        << "DirectoryListBox1" << QRect(0, 24, 145, 97) << true << "";
    QTest::newRow("FileListBox1") << "FileListBox1" << QRect(144, 0, 145, 121) << true << "";
    QTest::newRow("DriveComboBox1") << "DriveComboBox1" << QRect(0, 0, 145, 19) << true << "";
    QTest::newRow("SpinEdit1") << "SpinEdit1" << QRect(8, 176, 121, 22) << true << "";
    QTest::newRow("SpinEdit2") << "SpinEdit2" << QRect(144, 176, 121, 22) << true << "";
    QTest::newRow("Button1") << "Button1" << QRect(88, 208, 113, 25) << true << "Изменить размер";
    QTest::newRow("Button2") << "Button2" << QRect(8, 128, 97, 25) << true << "Выделить все";
    QTest::newRow("Button3") << "Button3" << QRect(160, 128, 129, 25) << true
                             << "Снять отметку со всех";
}

// Finds the control by its object name among the form's descendants and checks it by its class: a
// label may be a little wider than its row says, the others must have exactly the stated
// rectangle.
void FormTest::controlPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(bool, takesFocus);
    QFETCH(QString, caption);
    TempDir dir;
    TForm1 form(qpath(dir.path()));
    auto* w = form.findChild<QWidget*>(name);
    // A name that matches no widget gives null; the test stops here rather than use it below.
    QVERIFY(w);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->text(), caption);
        // A label sizes itself to its caption (captionsFitTheirControls): never smaller than
        // stated, and wider only by the pixel or two the window's font needs.
        QCOMPARE(label->pos(), rect.topLeft());
        QCOMPARE(label->height(), rect.height());
        QVERIFY2(label->width() >= rect.width() && label->width() <= rect.width() + 3,
                 qPrintable(QString::number(label->width())));
    } else {
        QCOMPARE(w->geometry(), rect);
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(!button->isDefault());
    }
    // TabFocus is a single bit, 1. StrongFocus (11) and WheelFocus (15) contain it and count as
    // taking the focus by Tab; ClickFocus (2) does not.
    QCOMPARE(bool(w->focusPolicy() & Qt::TabFocus), takesFocus);
}

// Walks the focus round the window with real Tab presses and writes down the control reached at
// each stop, so it tests the order a user meets, not the order in which the widgets were made.
void FormTest::tabOrder() {
    TempDir dir;
    TForm1 form(qpath(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DirectoryListBox1->setFocus();
    // The focus may sit in an inner widget, as with a limit field, whose edit has it. Climbing to
    // the form's direct child gives the control's own name. With no focus at all the result is an
    // empty string, which fails the comparison at the end.
    auto controlWithFocus = [&]() -> QString {
        QWidget* w = QApplication::focusWidget();
        while (w && w->parentWidget() != &form)
            w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    QStringList order{controlWithFocus()};
    // There are eight controls. The starting one plus eight Tab presses makes nine entries, and
    // the ninth must be the first again, which shows that the ring closes.
    for (int i = 0; i < 8; ++i) {
        // The key goes to whatever has the focus now, so the widget is asked for anew at each
        // step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << controlWithFocus();
        if (order.back() == QLatin1String("SpinEdit1")) // entered by keyboard: all selected
            QCOMPARE(form.SpinEdit1->Edit()->selectedText(), QStringLiteral("800"));
    }
    QCOMPARE(order,
             (QStringList{"DirectoryListBox1", "FileListBox1", "DriveComboBox1", "SpinEdit1",
                          "SpinEdit2", "Button1", "Button2", "Button3", "DirectoryListBox1"}));
}

// What a screen reader says of each control that takes the focus: a limit field (its edit,
// which has the focus) its label, which is the edit's buddy; a button its caption; a list what
// it holds; the hint as description.
void FormTest::accessibleNames() {
    // Asks Qt's accessibility interface of each widget, which is where a screen reader gets its
    // words, rather than the widgets' own properties. The two files are there so that the file
    // list has rows to examine.
    TempDir dir;
    touch(dir.path() / "a.jpg");
    touch(dir.path() / "b.jpg");
    TForm1 form(qpath(dir.path()));
    struct Row {
        QWidget* widget;
        const char *name, *description;
    };
    // The limit fields are represented by their inner edits, because those receive the focus and
    // are what a reader announces. The strings are UTF-8 bytes and are converted at the
    // comparison.
    const Row rows[] = {
        {form.DirectoryListBox1, "Папки", ""},
        {form.FileListBox1, "Рисунки",
         "Отметьте файлы удерживая клавишу Ctrl и щелкая левой кнопкой мыши"},
        {form.SpinEdit1->Edit(), "Новая ширина:", "Введите максимальную ширину нового размера"},
        {form.SpinEdit2->Edit(), "Новая высота:", "Введите максимальную высоту нового размера"},
        {form.Button1, "Изменить размер",
         "Нажатие кнопки приведёт к изменению размера всех отмеченных рисунков. Убедитесь, что "
         "все параметры заданы верно."},
        {form.Button2, "Выделить все", "Нажатию кнопки приведёт к отметке всех файлов папки"},
        {form.Button3, "Снять отметку со всех",
         "Нажатие кнопки приведёт к снятию отметки со всех файлов в папке"},
    };
    for (const Row& row : rows) {
        QAccessibleInterface* object = QAccessible::queryAccessibleInterface(row.widget);
        QVERIFY(object);
        QCOMPARE(object->text(QAccessible::Name), QString::fromUtf8(row.name));
        QCOMPARE(object->text(QAccessible::Description), QString::fromUtf8(row.description));
    }
    // A drop-down list's name on Linux is its value, by Qt's rule (the desktop's readers take its
    // label from its relations); the name set is what Qt says elsewhere.
    QCOMPARE(QAccessible::queryAccessibleInterface(form.DriveComboBox1)->text(QAccessible::Name),
             form.DriveComboBox1->currentText());
    QCOMPARE(form.DriveComboBox1->accessibleName(), QString::fromUtf8("Диск"));
    // So what it chooses is said beside its value, as its description.
    QCOMPARE(
        QAccessible::queryAccessibleInterface(form.DriveComboBox1)->text(QAccessible::Description),
        QString::fromUtf8("Диск"));
    QCOMPARE(form.Label1->buddy(), form.SpinEdit1->Edit());
    QCOMPARE(form.Label2->buddy(), form.SpinEdit2->Edit());

    // The window is an application's frame named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name),
             QString::fromUtf8("Изменение размера группы JPG рисунков"));
    // The file list says that it takes several rows; its rows are its names, with their
    // selection.
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(form.FileListBox1);
    QVERIFY(files->state().multiSelectable);
    QCOMPARE(files->childCount(), form.FileListBox1->count());
    // Makes sure that there is a first row before it is selected and asked for below.
    QVERIFY(files->childCount() >= 1);
    form.FileListBox1->SetSelected(0, true);
    QAccessibleInterface* first = files->child(0);
    QCOMPARE(first->role(), QAccessible::ListItem);
    QCOMPARE(first->text(QAccessible::Name), form.FileListBox1->Name(0));
    QVERIFY(first->state().selected);
    QCOMPARE(files->indexOfChild(first), 0);
    QCOMPARE(first->parent(), files);
    // Children are numbered from 0 to childCount() - 1, so asking for number childCount() must
    // give null and not a row.
    QVERIFY(!files->child(files->childCount()));
    // A folder row is named by its folder, whatever its indentation.
    QAccessibleInterface* folders = QAccessible::queryAccessibleInterface(form.DirectoryListBox1);
    const int current = form.DirectoryListBox1->currentRow();
    // Row 0 is the root folder. The temporary folder lies below it, so its row must come later and
    // be an indented one, which is the case worth checking here.
    QVERIFY(current > 0);
    const QString folder = QDir(qpath(dir.path())).dirName();
    QCOMPARE(folders->child(current)->text(QAccessible::Name), folder);
    // The indentation must not be made of spaces in the item's text, since that text has to equal
    // the bare folder name.
    QCOMPARE(form.DirectoryListBox1->item(current)->text(), folder);
}

// At the screen's scale (QT_SCALE_FACTOR, the desktop's scale), the window and its boxes are
// drawn at the device's pixels: the layout times the factor, the text and the icons drawn for
// that size rather than a 96-DPI bitmap stretched.
void FormTest::drawnAtTheScreensScale() {
    // Without the variable the factor is 1 and the same checks hold for the plain layout. The
    // scale is fixed when the application starts, so another one needs another run of the program.
    const qreal factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1.0;
    TempDir dir;
    TForm1 form(qpath(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.devicePixelRatioF(), factor);
    const QPixmap shot = form.grab();
    QCOMPARE(shot.devicePixelRatio(), factor);
    // qRound matters for fractional scales: at 1.5 the window is 442.5 x 358.5 and the picture is
    // expected to be 443 x 359.
    QCOMPARE(shot.size(), QSize(qRound(295 * factor), qRound(239 * factor)));
    // Every control's place in the device's pixels is the layout's scaled.
    for (const auto& c : jr::uimodel::mainWindowControls()) {
        // The controls come from the same table of the layout that gives their rectangles in
        // unscaled pixels; each name there must be the object name of a widget in the form.
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY(w);
        const QRectF device(QPointF(w->pos()) * factor, QSizeF(w->size()) * factor);
        QCOMPARE(device.topLeft(), QPointF(c.rect.left, c.rect.top) * factor);
        if (c.cls != jr::uimodel::ControlClass::Label) // a label may be wider: its caption
            QCOMPARE(device.size(), QSizeF(c.rect.width, c.rect.height) * factor);
    }
    // The text is drawn at the device's pixels: at twice the size, a stretched bitmap would be
    // made of uniform 2 x 2 blocks; letters drawn for the size are not.
    if (factor == 2) {
        const QImage label = form.Label1->grab().toImage();
        QCOMPARE(label.size(), form.Label1->size() * 2);
        // Counts the 2 x 2 blocks that hold more than one colour. Plain doubling of a bitmap would
        // give 0. A label of 76 x 13 is 152 x 26 pixels here, or 988 blocks, of which more than 20
        // must be mixed by the edges of letters.
        int mixed = 0;
        // The steps of two start at 0, so that the blocks lie on the grid that doubling would
        // produce; the + 1 in the condition keeps the neighbour pixels inside the image.
        for (int y = 0; y + 1 < label.height(); y += 2)
            for (int x = 0; x + 1 < label.width(); x += 2) {
                const QRgb p = label.pixel(x, y);
                mixed += label.pixel(x + 1, y) != p || label.pixel(x, y + 1) != p ||
                         label.pixel(x + 1, y + 1) != p;
            }
        QVERIFY2(mixed > 20, qPrintable(QString::number(mixed)));
    }
    // A box's icon is drawn for the device's pixels too, where the desktop's theme has it at
    // that size: here a theme of the test's own, with the icon at 32 and 64 pixels.
    TempDir themes;
    // Builds an icon theme on disk: jrtest/32x32/status and jrtest/64x64/status, each with an
    // image of its own size. The index.theme written below must name the same folders, as Qt looks
    // for icons through it.
    for (int size : {32, 64}) {
        const fs::path folder = themes.path() / "jrtest" /
                                (std::to_string(size) + "x" + std::to_string(size)) / "status";
        fs::create_directories(folder);
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(qpath(folder / "dialog-information.png")));
    }
    std::ofstream(themes.path() / "jrtest" / "index.theme")
        << "[Icon Theme]\nName=jrtest\nDirectories=32x32/status,64x64/status\n"
           "[32x32/status]\nSize=32\nType=Fixed\n[64x64/status]\nSize=64\nType=Fixed\n";
    QIcon::setThemeSearchPaths({qpath(themes.path())});
    QIcon::setThemeName(QStringLiteral("jrtest"));
    // The box is built directly and shown with show(), which returns at once, so the test can
    // examine the icon without having to answer a modal box.
    TMessageForm box(QStringLiteral("Изменение размера завершено."), MsgKind::Information, mbOK,
                     QString(), &form);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* icon = box.findChild<QLabel*>(QStringLiteral("Image"));
    QVERIFY(icon);
    const QPixmap picture = icon->pixmap();
    QCOMPARE(picture.devicePixelRatio(), factor);
    // The picture must have as many device pixels as the label covers: for a label 32 wide at a
    // factor of 2 that is 64, which the larger image supplies without stretching.
    QCOMPARE(picture.width(), qRound(icon->width() * factor));
    // The icon theme belongs to the application and not to this form, so its name is cleared for
    // the tests that follow.
    QIcon::setThemeName(QString());
}

// Compares the hint texts word for word, then checks that the window and the controls without a
// hint have none, and last that the form's style reports the delays put in place by
// initTestCase().
void FormTest::hints() {
    TempDir dir;
    TForm1 form(qpath(dir.path()));
    QCOMPARE(
        form.FileListBox1->toolTip(),
        QString::fromUtf8("Отметьте файлы удерживая клавишу Ctrl и щелкая левой кнопкой мыши"));
    QCOMPARE(form.SpinEdit1->toolTip(),
             QString::fromUtf8("Введите максимальную ширину нового размера"));
    QCOMPARE(form.SpinEdit2->toolTip(),
             QString::fromUtf8("Введите максимальную высоту нового размера"));
    QCOMPARE(form.Button1->toolTip(),
             QString::fromUtf8("Нажатие кнопки приведёт к изменению размера всех отмеченных "
                               "рисунков. Убедитесь, что все параметры заданы верно."));
    QCOMPARE(form.Button2->toolTip(),
             QString::fromUtf8("Нажатию кнопки приведёт к отметке всех файлов папки"));
    QCOMPARE(form.Button3->toolTip(),
             QString::fromUtf8("Нажатие кнопки приведёт к снятию отметки со всех файлов в папке"));
    QCOMPARE(form.Button1->toolTipDuration(), 2500);
    for (QWidget* none : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Label1),
                          static_cast<QWidget*>(form.DriveComboBox1),
                          static_cast<QWidget*>(form.DirectoryListBox1)})
        QVERIFY(none->toolTip().isEmpty());
    QCOMPARE(form.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    QCOMPARE(form.style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 0);
}

// The files cover the rules of the list: the mask ignores letter case, a name that begins with a
// dot is left out, .png and .jpeg don't match, and a folder named like a picture is no file. The
// order ignores case too: by bytes B.JPG would come before a.jpg.
void FormTest::fileListShowsPicturesSorted() {
    TempDir dir;
    for (const char* n : {"B.JPG", "a.jpg", "c.Jpg", ".d.jpg", "g.png", "h.jpeg"})
        touch(dir.path() / n);
    fs::create_directory(dir.path() / "f.jpg");
    TForm1 form(qpath(dir.path()));
    QCOMPARE(names(form.FileListBox1), (QStringList{"a.jpg", "B.JPG", "c.Jpg"}));
    QCOMPARE(form.FileListBox1->Directory(), qpath(dir.path()));
    QVERIFY(selectedRows(form.FileListBox1).isEmpty());
    // The folder list: root first, the path down, then the subfolder.
    const int last = form.DirectoryListBox1->count() - 1;
    QCOMPARE(form.DirectoryListBox1->PathAt(0), QStringLiteral("/"));
    QCOMPARE(form.DirectoryListBox1->PathAt(last), qpath(dir.path() / "f.jpg"));
    QCOMPARE(form.DirectoryListBox1->PathAt(form.DirectoryListBox1->currentRow()),
             qpath(dir.path()));
}

// Goes into a subfolder and back. The same two names are listed again, but their flags must not
// return with them, or a run could take files the user no longer sees as chosen.
void FormTest::folderChangeClearsSelection() {
    TempDir dir;
    touch(dir.path() / "a.jpg");
    touch(dir.path() / "b.jpg");
    fs::create_directory(dir.path() / "sub");
    touch(dir.path() / "sub" / "x.jpg");
    TForm1 form(qpath(dir.path()));
    form.Button2Click();
    QCOMPARE(selectedRows(form.FileListBox1), (QList<int>{0, 1}));
    auto* dirs = form.DirectoryListBox1;
    dirs->OpenRow(dirs->count() - 1); // sub
    QCOMPARE(names(form.FileListBox1), QStringList{"x.jpg"});
    // After a folder is opened its own row is the current one, and the row above it is its parent.
    dirs->OpenRow(dirs->currentRow() - 1); // back up
    QCOMPARE(names(form.FileListBox1), (QStringList{"a.jpg", "b.jpg"}));
    QVERIFY(selectedRows(form.FileListBox1).isEmpty());
    form.Button2Click();
    form.Button3Click();
    QVERIFY(selectedRows(form.FileListBox1).isEmpty());
}

// Follows the selection through the usual clicks: a plain click leaves one row, Ctrl adds or
// removes a row, and Shift takes a range.
void FormTest::selectAllThenPlainClick() {
    TempDir dir;
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        touch(dir.path() / n);
    TForm1 form(qpath(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* list = form.FileListBox1;
    form.Button2Click();
    QCOMPARE(selectedRows(list).size(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOfRow(list, 1));
    QCOMPARE(selectedRows(list), QList<int>{1});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOfRow(list, 2));
    QCOMPARE(selectedRows(list), (QList<int>{1, 2}));
    // Besides removing row 1, this click makes it the anchor. That is why the Shift click on row 0
    // that follows gives rows 0 and 1 and drops row 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOfRow(list, 1));
    QCOMPARE(selectedRows(list), QList<int>{2});
    // Shift takes the rows from the anchor, the last row clicked without it, and no other.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOfRow(list, 0));
    QCOMPARE(selectedRows(list), (QList<int>{0, 1}));
}

// The pointer dragged with the button held, as the list's viewport gets it.
void dragTo(TFileListBox* list, QPoint at) {
    // No button changes during a move, hence NoButton first, while LeftButton is listed as held,
    // which is what makes the move a drag. The point may lie outside the viewport. sendEvent
    // delivers it before returning, so the selection can be read on the next line.
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
}

// Both ends are included: rowsFromTo(0, 2) is {0, 1, 2}. With last below first the result is
// empty.
QList<int> rowsFromTo(int first, int last) {
    QList<int> rows;
    for (int row = first; row <= last; ++row)
        rows << row;
    return rows;
}

// One press on row 0 sets the anchor and the button stays down through all the moves, so each
// comparison depends on the drags before it, on the scrolling they caused and on their order.
void FormTest::dragPastTheEdgesOfTheList() {
    TempDir dir;
    // The numbers are padded to two digits, p00 to p39, so that the order of the names is that of
    // the numbers and row i is file i.
    for (int i = 0; i < 40; ++i)
        touch(dir.path() /
              (QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')).toStdString()));
    TForm1 form(qpath(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* list = form.FileListBox1;
    const int height = list->viewport()->height();
    // Whole rows alone are counted, as the division drops a row cut off by the edge: a viewport
    // 120 high with rows of 13 shows 9.
    const int shown = height / list->visualItemRect(list->item(0)).height();
    // Above 2, so that row 2 can be reached without scrolling. Below 39, so that row shown + 1,
    // reached by the second move past the bottom, exists: the last of the 40 rows is number 39.
    QVERIFY(shown > 2 && shown < 39);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOfRow(list, 0));
    // Sideways out of the list at a row's height: the rows to that row, not to the last.
    const QPoint rowTwo = centreOfRow(list, 2);
    dragTo(list, QPoint(list->viewport()->width() + 30, rowTwo.y()));
    QCOMPARE(selectedRows(list), rowsFromTo(0, 2));
    // Past the bottom a row beyond those shown, a row more each move as the list scrolls.
    dragTo(list, QPoint(10, height + 20));
    // Rows count from 0, so row number shown is the first one that was not wholly visible: one
    // more than the list could show.
    QCOMPARE(selectedRows(list), rowsFromTo(0, shown));
    dragTo(list, QPoint(10, height + 25));
    QCOMPARE(selectedRows(list), rowsFromTo(0, shown + 1));
    // The row just reached must be wholly in view, which proves that the list scrolled along with
    // the selection.
    QVERIFY(list->visualItemRect(list->item(shown + 1)).bottom() < height);
    // Back past the top: a row above the first one shown.
    const int top = list->indexAt(QPoint(0, 0)).row();
    // The list must have scrolled, or there would be no row above the first visible one for the
    // next move to reach.
    QVERIFY(top > 0);
    dragTo(list, QPoint(10, -5));
    // The anchor is still row 0, so going up shortens the range to the rows before the one that
    // was at the top.
    QCOMPARE(selectedRows(list), rowsFromTo(0, top - 1));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
}

// Types at the file list with a clock the test sets by hand, so the pause that ends a prefix needs
// no waiting. The rows are apple 0, Avocado 1, banana 2 and blueberry 3.
void FormTest::prefixSearch() {
    TempDir dir;
    for (const char* n : {"apple.jpg", "Avocado.jpg", "banana.jpg", "blueberry.jpg"})
        touch(dir.path() / n);
    TForm1 form(qpath(dir.path()));
    auto* list = form.FileListBox1;
    qint64 now = 1000;
    list->setSearchClock([&] { return now; });
    // Starts with all rows selected, so that the first key shows that a match replaces the
    // selection and doesn't add to it.
    form.Button2Click();
    QTest::keyClick(list, Qt::Key_B);
    QCOMPARE(selectedRows(list), QList<int>{2});
    QCOMPARE(list->currentRow(), 2);
    now += 100;
    QTest::keyClick(list, Qt::Key_L);
    QCOMPARE(selectedRows(list), QList<int>{3}); // "bl"
    now += 100;
    QTest::keyClick(list, Qt::Key_X); // "blx": no name, nothing changes
    QCOMPARE(selectedRows(list), QList<int>{3});
    now += 100;
    QTest::keyClick(list, Qt::Key_Backspace); // back to "bl"
    now += 100;
    QTest::keyClick(list, Qt::Key_Backspace); // "b": banana again
    QCOMPARE(selectedRows(list), QList<int>{2});
    now += 100;
    QTest::keyClick(list, Qt::Key_Backspace); // empty: focus to the first name, flags kept
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(selectedRows(list), QList<int>{2});
    now += 600; // a pause starts a new prefix
    QTest::keyClick(list, Qt::Key_A);
    QCOMPARE(selectedRows(list), QList<int>{0});
    now += 100;
    QTest::keyClick(list, Qt::Key_V);
    QCOMPARE(selectedRows(list), QList<int>{1}); // "av" matches Avocado, case ignored
}

// A folder is deleted after the window has listed it, so its row is still there to open. Opening
// it must throw and leave both lists, the current folder and the selection as they were.
void FormTest::folderThatCannotBeEnteredKeepsTheLists() {
    TempDir dir;
    touch(dir.path() / "a.jpg");
    fs::create_directory(dir.path() / "gone");
    TForm1 form(qpath(dir.path()));
    form.Button2Click();
    fs::remove(dir.path() / "gone");
    auto* dirs = form.DirectoryListBox1;
    const int rows = dirs->count();
    try {
        dirs->OpenRow(rows - 1);
        // Reached when OpenRow returns normally. QFAIL ends the test, so the checks below run
        // after the exception alone.
        QFAIL("no error");
    } catch (const jr::EInOutError& e) {
        QCOMPARE(e.ErrorCode(), 2);
        QCOMPARE(QString::fromStdString(e.Message()), QStringLiteral("File not found"));
    }
    QCOMPARE(dirs->count(), rows);
    QCOMPARE(dirs->Directory(), qpath(dir.path()));
    QCOMPARE(form.FileListBox1->Directory(), qpath(dir.path()));
    QCOMPARE(selectedRows(form.FileListBox1), QList<int>{0});
}

// The volumes are handed to the form, so the test doesn't depend on what the machine has mounted.
// The folder no-medium is never created, which makes entering that volume fail. Both ways in are
// tried: the direct call, which throws to its caller, and the selector's own change of index.
void FormTest::driveThatCannotBeEnteredKeepsTheLists() {
    TempDir dir;
    touch(dir.path() / "a.jpg");
    Volume root, noMedium;
    root.mountPath = QStringLiteral("/");
    noMedium.mountPath = qpath(dir.path() / "no-medium");
    noMedium.kind = VolumeKind::Removable;
    TForm1 form(qpath(dir.path()), {root, noMedium});
    TDriveComboBox& drives = *form.DriveComboBox1;
    QCOMPARE(drives.count(), 2);
    QCOMPARE(drives.currentIndex(), 0);
    form.FileListBox1->SetSelected(0, true);
    try {
        drives.ChooseVolume(1);
        QFAIL("no error");
    } catch (const jr::EInOutError& e) {
        QCOMPARE(e.ErrorCode(), 2);
    }
    // Through the selector itself the error reaches the error display.
    QString shown;
    ModalAnswerer answer;
    // The answer must be arranged before the index changes, because the box is modal and
    // setCurrentIndex doesn't come back until it is closed.
    answer.next([&](QWidget* box) {
        shown = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
        box->close();
    });
    drives.setCurrentIndex(1);
    // The display ends the exception's text with a full stop: "File not found" becomes "File not
    // found."
    QCOMPARE(shown, QStringLiteral("File not found."));
    // The selector has already moved to index 1 when the folder fails to open, so it must be put
    // back to 0 to agree with the lists.
    QCOMPARE(drives.currentIndex(), 0);
    QCOMPARE(form.DirectoryListBox1->Directory(), qpath(dir.path()));
    QCOMPARE(form.FileListBox1->Directory(), qpath(dir.path()));
    QCOMPARE(selectedRows(form.FileListBox1), QList<int>{0});
}

// The rule by which a field's text becomes a number. Text that doesn't read as a whole gives 0
// rather than an error or the number at its start: "12a" is 0 and not 12.
void FormTest::spinValueRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "800" << 800;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("spaces") << "   " << 0;
    QTest::newRow("leading spaces") << "  42" << 42;
    QTest::newRow("trailing space") << "42 " << 0;
    QTest::newRow("lone plus") << "+" << 0;
    QTest::newRow("plus") << "+7" << 7;
    QTest::newRow("negative") << "-50" << -50;
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("x hex") << "x7fffffff" << 2147483647;
    // Eight hexadecimal digits fill 32 bits and are taken as a signed pattern, so 4294967295 comes
    // out as -1.
    QTest::newRow("32-bit pattern") << "$FFFFFFFF" << -1;
    // This needs 33 bits. It must give 0, not the -1 that cutting it to 32 bits would leave. The
    // next row also has nine digits but fits, so the limit is on the value and not on the length.
    QTest::newRow("nine hex digits") << "$1FFFFFFFF" << 0;
    QTest::newRow("leading zeros in hex") << "$000000001" << 1;
    // One more than the largest 32-bit integer, 2147483647. The negative number with the same
    // digits, in the next row, is still in range.
    QTest::newRow("beyond 32 bits") << "2147483648" << 0;
    QTest::newRow("lowest") << "-2147483648" << int(INT32_MIN);
    QTest::newRow("decimal separator") << "800,5" << 0;
    QTest::newRow("decimal point") << "800.5" << 0;
    QTest::newRow("letters after") << "12a" << 0;
    QTest::newRow("leading zeros") << "0042" << 42;
}

void FormTest::spinValueRule() {
    QFETCH(QString, text);
    QFETCH(int, value);
    TSpinEdit spin;
    spin.SetText(text);
    QCOMPARE(spin.Value(), value);
}

// A step starts from the value the text reads as and writes the result in decimal: empty text is 0
// and goes up to 1, "abc" is 0 and goes down to -1, "$10" is 16 and goes up to 17. The keys and
// the arrow button must agree.
void FormTest::spinStepping() {
    TSpinEdit spin;
    spin.SetText(QString());
    QTest::keyClick(spin.Edit(), Qt::Key_Up);
    QCOMPARE(spin.Text(), QStringLiteral("1"));
    spin.SetText(QStringLiteral("abc"));
    QTest::keyClick(spin.Edit(), Qt::Key_Down);
    QCOMPARE(spin.Text(), QStringLiteral("-1"));
    QTest::keyClick(spin.Edit(), Qt::Key_Down);
    QCOMPARE(spin.Text(), QStringLiteral("-2"));
    spin.SetText(QStringLiteral("$10"));
    spin.UpButton()->click();
    QCOMPARE(spin.Text(), QStringLiteral("17"));
}

void FormTest::spinKeyFilter() {
    QWidget host;
    // The host owns the field and deletes it; it is made on the heap for that reason.
    auto* spin = new TSpinEdit(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    spin->SetText(QString());
    spin->Edit()->setFocus();
    QTest::keyClicks(spin->Edit(), QStringLiteral("-50"));
    QCOMPARE(spin->Text(), QStringLiteral("-50"));
    QCOMPARE(spin->refusedKeys(), 0);
    // A is refused when typed although SetText accepts hexadecimal. With Space and Return that
    // makes the three refused keys counted below, and the text stays as it was.
    QTest::keyClick(spin->Edit(), Qt::Key_A);
    QTest::keyClick(spin->Edit(), Qt::Key_Space);
    QTest::keyClick(spin->Edit(), Qt::Key_Return);
    QCOMPARE(spin->Text(), QStringLiteral("-50"));
    QCOMPARE(spin->refusedKeys(), 3);
    QTest::keyClick(spin->Edit(), Qt::Key_Backspace);
    QCOMPARE(spin->Text(), QStringLiteral("-5"));
    // Leaving the field changes nothing, even text that does not read.
    spin->SetText(QStringLiteral("007"));
    spin->Edit()->clearFocus();
    QCOMPARE(spin->Text(), QStringLiteral("007"));
    // No length limit: text longer than a line edit's usual 32767 characters is kept whole.
    spin->SetText(QString());
    // insert() puts the text in directly, without key presses, so the key filter plays no part and
    // the length alone is tested.
    spin->Edit()->insert(QString(40000, QLatin1Char('7')));
    QCOMPARE(spin->Text().size(), 40000);
}

// Checks the arrows with separate press and release events: a short click, the repeat settings of
// both buttons, and then a real hold with the event loop running.
void FormTest::arrowButtonTiming() {
    QWidget host;
    auto* spin = new TSpinEdit(&host);
    host.resize(200, 40);
    spin->setGeometry(0, 0, 121, 22);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    spin->SetValue(10);
    QToolButton* up = spin->UpButton();
    const QPoint inside = up->rect().center();

    // A quick click makes exactly one step, at the release, and moves the focus into the field.
    QTest::mousePress(up, Qt::LeftButton, {}, inside);
    // The press alone must change nothing yet; the step comes with the release.
    QCOMPARE(spin->Value(), 10);
    QTest::mouseRelease(up, Qt::LeftButton, {}, inside);
    QCOMPARE(spin->Value(), 11);
    // Where the window isn't active, as may happen without a window manager, the application has
    // no focus widget at all, and that is accepted too.
    QVERIFY(spin->Edit()->hasFocus() || QApplication::focusWidget() == nullptr);

    // Held: the button repeats after 400 ms, every 100 ms, as Qt's auto-repeat times it.
    for (QToolButton* arrow : {spin->UpButton(), spin->DownButton()}) {
        QVERIFY(arrow->autoRepeat());
        QCOMPARE(arrow->autoRepeatDelay(), 400);
        QCOMPARE(arrow->autoRepeatInterval(), 100);
    }
    // Each repeat is a step, and the release makes one more.
    spin->SetValue(0);
    QTest::mousePress(up, Qt::LeftButton, {}, inside);
    // Runs the event loop until the first repeat arrives, due after 400 ms, and allows up to 5
    // seconds on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(spin->Value() >= 1, 5000);
    // A slow machine may have made several steps by now, so the value is read just before the
    // release and the last check is relative to it.
    const int held = spin->Value();
    QTest::mouseRelease(up, Qt::LeftButton, {}, inside);
    QCOMPARE(spin->Value(), held + 1);
}

// Feeds fixed text in the format of Linux's mountinfo to the parser: the mount point is the fifth
// field, and the type and the source follow the dash. The result doesn't depend on the machine's
// own mounts.
void FormTest::volumesFromMountTable() {
    const QString table =
        QStringLiteral("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                       "23 22 0:5 / /proc rw - proc proc rw\n"
                       "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
                       "25 22 0:7 / /run rw - tmpfs tmpfs rw\n"
                       "26 22 0:8 / /tmp/ram rw - tmpfs tmpfs rw\n"
                       "27 22 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
                       "28 22 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
                       "29 22 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
                       "30 22 8:2 / /home\\040data rw - ext4 /dev/sda2 rw\n"
                       "31 25 8:33 / /run/media/u/CARD rw - exfat /dev/sdc1 rw\n");
    // The lookups are passed in as functions, so no device is touched. The first gives a label to
    // /dev/sda2 alone. The second answers false throughout, so the Removable kinds below must come
    // from the table itself.
    const auto volumes = parseMountInfo(
        table,
        [](const QString& dev) {
            return dev == QLatin1String("/dev/sda2") ? QStringLiteral("Data") : QString();
        },
        [](const QString&) { return false; });
    QStringList texts;
    for (const Volume& v : volumes)
        texts << v.displayText();
    // The proc, sysfs and /run lines are dropped, but the tmpfs at /tmp/ram stays. The rest is
    // ordered by path and not as in the table. \040 is a space in octal, and paths and labels are
    // shown in lower case, though the volume keeps its real path.
    QCOMPARE(texts, (QStringList{"/", "/home data [data]", "/media/u/stick", "/mnt/cd",
                                 "/mnt/nas server:/export", "/run/media/u/card", "/tmp/ram"}));
    QCOMPARE(volumes[2].kind, VolumeKind::Removable);
    QCOMPARE(volumes[3].kind, VolumeKind::Optical);
    QCOMPARE(volumes[4].kind, VolumeKind::Network);
    QCOMPARE(volumes[5].kind, VolumeKind::Removable); // as desktops mount sticks for a user
    QCOMPARE(volumes[6].kind, VolumeKind::Ram);
    // The volume of a folder is the longest mount path that holds it.
    PosixFolders folders;
    PosixChooser chooser{folders};
    chooser.setVolumes(volumeRows(volumes));
    QCOMPARE(chooser.volumeOf("/home data/pics"), 1);
    // "/home" is not inside "/home data", however alike they begin, so it belongs to the root
    // volume.
    QCOMPARE(chooser.volumeOf("/home"), 0);
    QCOMPARE(chooser.volumeOf("/media/u/STICK"), 2);
    // In a chroot the table lists only what is mounted inside it; the root is still a volume.
    const auto chrooted = parseMountInfo(
        QStringLiteral("45 27 0:20 / /proc rw - proc proc rw\n"
                       "47 27 0:41 / /tmp/t/mnt rw - fuse.forgetfs forgetfs rw\n"),
        [](const QString&) { return QString(); }, [](const QString&) { return false; });
    // Two volumes: the proc line is dropped, and a root is added although no line of the table
    // names one.
    QCOMPARE(chrooted.size(), std::size_t{2});
    QCOMPARE(chrooted[0].displayText(), QStringLiteral("/"));
    chooser.setVolumes(volumeRows(chrooted));
    QCOMPARE(chooser.volumeOf("/root/p"), 0);
    QCOMPARE(chooser.volumeOf("/tmp/t/mnt/a"), 1);
    // Even an empty table gives the root.
    QCOMPARE(parseMountInfo(QString(), {}, {}).size(), std::size_t{1});
    // udev escapes the label's spaces and bytes in hexadecimal.
    QCOMPARE(decodeLabelLink(QStringLiteral("My\\x20Disk")), QStringLiteral("My Disk"));
    // Each Cyrillic letter is two bytes in UTF-8, so the eight escapes must first be gathered as
    // bytes and then decoded together; turning each escape into a character would give eight wrong
    // ones.
    QCOMPARE(decodeLabelLink(QStringLiteral("\\xd0\\x94\\xd0\\xb8\\xd1\\x81\\xd0\\xba")),
             QString::fromUtf8("Диск"));
    QCOMPARE(decodeLabelLink(QStringLiteral("plain")), QStringLiteral("plain"));
}

// A whole run through the window with real pictures: one of two files is selected, the limit
// typed, the button clicked and both boxes answered. The files are then read back from the disk.
void FormTest::resizeRunFromTheWindow() {
    TempDir dir;
    jr::testkit::Fixture fixture;
    fixture.width = 300;
    fixture.height = 200;
    fixture.pixel = jr::testkit::cameraLike;
    const auto picture = jr::testkit::makeJpeg(fixture);
    jrtest::writeBytes(dir.file("a.jpg"), picture);
    jrtest::writeBytes(dir.file("b.jpg"), picture);
    TForm1 form(qpath(dir.path()));
    // The boxes of the run are owned by the application's main window, so it has to be set before
    // the button is clicked.
    MainWindowGuard mainWindowGuard(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.FileListBox1->SetSelected(1, true);
    form.SpinEdit1->SetText(QStringLiteral("150"));

    QStringList boxes;
    ModalAnswerer answer;
    // The answers are nested because the second box opens as a result of the first one's Yes. Its
    // handler must therefore be in place before Return is pressed in the first.
    answer.next([&](QWidget* box) {
        boxes << box->windowTitle();
        answer.next([&](QWidget* done) {
            boxes << done->windowTitle() + ":" +
                         done->findChild<QLabel*>(QStringLiteral("Message"))->text();
            QTest::keyClick(done->focusWidget(), Qt::Key_Return);
        });
        QTest::keyClick(box->focusWidget(), Qt::Key_Return); // Yes
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(boxes, (QStringList{"Confirm",
                                 QString::fromUtf8("Information:Изменение размера завершено.")}));
    // Both files began with the same bytes. The one not selected must still have them, while the
    // other is decoded and must be 150 wide instead of 300.
    QCOMPARE(jrtest::readBytes(dir.file("a.jpg")), picture);
    QCOMPARE(jr::testkit::decodeRgb(jrtest::readBytes(dir.file("b.jpg"))).width, 150);
    QCOMPARE(selectedRows(form.FileListBox1), QList<int>{1}); // the run changes nothing
}

void FormTest::captionsFitTheirControls_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Label1", "Label2", "Button1", "Button2", "Button3"})
        QTest::newRow(name) << name;
}

// Guards against a caption being cut off, by comparing the width of the drawn text with the room
// in the control.
void FormTest::captionsFitTheirControls() {
    QFETCH(QString, name);
    TempDir dir;
    TForm1 form(qpath(dir.path()));
    auto* w = form.findChild<QWidget*>(name);
    QVERIFY(w);
    // The window carries its font: the same face wherever it runs, whatever is installed.
    QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(QFontInfo(w->font()).pixelSize(), 11);
    const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                  : qobject_cast<QPushButton*>(w)->text();
    // What is drawn must lie inside: the ink of the glyphs, and for a button its frame too.
    const int needed = QFontMetrics(w->font()).tightBoundingRect(text).right() + 1;
    const int room = qobject_cast<QLabel*>(w) ? w->width() : w->width() - 8;
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 px for %2 px").arg(needed).arg(room)));
}

// Return and the keypad's Enter must both press the button that has the focus. The first is tried
// on Button1, whose box is refused, and the second on Button2, whose effect shows in the
// selection.
void FormTest::enterPressesTheFocusedButton() {
    TempDir dir;
    for (const char* n : {"a.jpg", "b.jpg"})
        touch(dir.path() / n);
    TForm1 form(qpath(dir.path()));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.SpinEdit2->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Button1));
    ModalAnswerer answer;
    QString opened;
    answer.next([&](QWidget* box) {
        opened = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Escape); // No: nothing is resized
    });
    QTest::keyClick(form.Button1, Qt::Key_Return);
    QCOMPARE(opened, QStringLiteral("Confirm"));
    // The focus comes back through window events after the box has closed, so it is waited for
    // rather than read at once.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Button1));
    QTest::keyClick(form.Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Button2));
    QTest::keyClick(form.Button2, Qt::Key_Enter);
    QCOMPARE(selectedRows(form.FileListBox1), (QList<int>{0, 1}));
}

void FormTest::selectAllIsOneRange() {
    TempDir dir;
    // The numbers run from 100 to 149, all of three digits, so the names sort in the order of the
    // numbers.
    for (int i = 0; i < 50; ++i)
        touch(dir.path() / ("p" + std::to_string(100 + i) + ".jpg"));
    TForm1 form(qpath(dir.path()));
    auto* list = form.FileListBox1;
    form.Button2Click();
    // One range, not one a row: reading a flag then costs the same for 20,000 names as for 50.
    QCOMPARE(list->selectionModel()->selection().size(), 1);
    QCOMPARE(selectedRows(list).size(), 50);
    // Taking one row out of the middle must clear that flag and leave the other 49, although they
    // were set as a single range.
    list->SetSelected(10, false);
    QCOMPARE(selectedRows(list).size(), 49);
    QVERIFY(!list->Selected(10));
    form.Button3Click();
    QVERIFY(list->selectionModel()->selection().isEmpty());
    QVERIFY(selectedRows(list).isEmpty());
}

// The starting folder is removed before the window is built. Unlike opening a row of a missing
// folder, which throws, starting in one must still give a usable window.
void FormTest::startInAFolderThatCannotBeRead() {
    TempDir dir;
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    fs::create_directory(dir.path() / "other");
    fs::remove(gone);
    // The window opens, showing the way down to the folder and no names.
    TForm1 form(qpath(gone));
    QCOMPARE(form.DirectoryListBox1->Directory(), qpath(gone));
    auto* dirs = form.DirectoryListBox1;
    QCOMPARE(dirs->PathAt(dirs->count() - 1), qpath(gone));
    QCOMPARE(dirs->currentRow(), dirs->count() - 1);
    QCOMPARE(form.FileListBox1->Directory(), qpath(gone));
    QCOMPARE(form.FileListBox1->ItemCount(), 0);
    // From there the user can go up to a folder that exists.
    dirs->OpenRow(dirs->count() - 2);
    QCOMPARE(dirs->Directory(), qpath(dir.path()));
    QCOMPARE(dirs->PathAt(dirs->count() - 1), qpath(dir.path() / "other"));
}

void FormTest::folderNameThatIsNotUtf8() {
    TempDir dir;
    // These bytes are not valid UTF-8: after C4 a continuation byte from 80 to BF would have to
    // follow, and E5 is not one. A QString made from them would not lead back to the same name.
    const std::string raw = dir.path().string() + "/\xC4\xE5\xED\xFC"; // a name in cp1251
    fs::create_directory(raw);
    jr::testkit::Fixture fixture;
    fixture.width = 40;
    fixture.height = 20;
    jrtest::writeBytes(raw + "/a.jpg", jr::testkit::makeJpeg(fixture));
    TForm1 form(qpath(dir.path()));
    auto* dirs = form.DirectoryListBox1;
    // The path is compared as bytes, because its displayed form can't identify this folder.
    QCOMPARE(dirs->PathBytesAt(dirs->count() - 1), QByteArray::fromStdString(raw));
    dirs->OpenRow(dirs->count() - 1);
    QCOMPARE(dirs->DirectoryBytes(), QByteArray::fromStdString(raw));
    QCOMPARE(names(form.FileListBox1), QStringList{"a.jpg"});
    // The run gets the folder as the file system names it.
    form.Button2Click();
    const jr::RunRequest request = form.runRequest();
    QCOMPARE(request.folder, raw);
    QCOMPARE(request.names.size(), std::size_t{1});
    // The request's folder and name are joined as a run joins them, and the result must be a file
    // that exists; a single byte lost on the way through the lists would break this.
    QVERIFY(fs::is_regular_file(jr::picturePath(request.folder, request.names[0])));
}

void FormTest::folderListBackspaceToEmptyPrefix() {
    TempDir dir;
    for (const char* n : {"alpha", "beta"})
        fs::create_directory(dir.path() / n);
    TForm1 form(qpath(dir.path()));
    auto* dirs = form.DirectoryListBox1;
    qint64 now = 1000;
    dirs->setSearchClock([&] { return now; });
    QTest::keyClick(dirs, Qt::Key_B);
    QCOMPARE(dirs->PathAt(dirs->currentRow()), qpath(dir.path() / "beta"));
    now += 100;
    QTest::keyClick(dirs, Qt::Key_Backspace); // the prefix is empty: to the first entry
    // The first entry is the root folder, not the first subfolder: the rows start with the path
    // down to the current folder.
    QCOMPARE(dirs->currentRow(), 0);
    QCOMPARE(dirs->Directory(), qpath(dir.path())); // the highlight moved, nothing was opened
}

// Folders of names that the system compares as equal or close: each row chosen alone, by a
// click, by the keyboard or by typing its name, resizes exactly the file whose name the row
// shows, through the button, and the others keep their bytes.
void FormTest::closeNamesWriteTheRowsFile_data() {
    QTest::addColumn<QStringList>("files");
    QTest::newRow("letter case") << QStringList{"A.jpg", "a.jpg"};
    QTest::newRow("sharp s") << QStringList{QString::fromUtf8("Straße.jpg"), "Strasse.jpg"};
    QTest::newRow("soft hyphen") << QStringList{QString::fromUtf8("soft\u00ADhyphen.jpg"),
                                                "softhyphen.jpg"};
    QTest::newRow("zero-width joiner")
        << QStringList{QString::fromUtf8("zw\u200Dj.jpg"), "zwj.jpg"};
    QTest::newRow("numbers") << QStringList{"file2.jpg", "file10.jpg"};
    QTest::newRow("NFC and NFD") << QStringList{QString::fromUtf8("\u0439.jpg"),
                                                QString::fromUtf8("\u0438\u0306.jpg")};
}

// Tries three ways of choosing on each row of the list, each time in a new folder, since a run
// rewrites one of the files. The expected file is found from the name the row shows and not from
// its position in the data, as the list has an order of its own.
void FormTest::closeNamesWriteTheRowsFile() {
    QFETCH(QStringList, files);
    jr::testkit::Fixture fixture;
    fixture.width = 40;
    fixture.height = 20;
    const auto picture = jr::testkit::makeJpeg(fixture);
    enum class Way { Click, Keyboard, Typing };
    for (const Way way : {Way::Click, Way::Keyboard, Way::Typing}) {
        for (int row = 0; row < files.size(); ++row) {
            // Begins the messages of the QVERIFY2 checks, so that a failure tells its case: "1 row
            // 0" is the keyboard (Click is 0, Typing 2) on the first row.
            const QByteArray trace =
                QByteArray::number(int(way)) + " row " + QByteArray::number(row);
            TempDir dir;
            for (const QString& f : files)
                jrtest::writeBytes((dir.path() / QFile::encodeName(f).toStdString()).string(),
                                   picture);
            TForm1 form(qpath(dir.path()));
            MainWindowGuard mainWindowGuard(&form);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto* list = form.FileListBox1;
            // Both names must be there as separate rows. This also catches a file system that
            // ignores letter case, where the second file would have replaced the first.
            QCOMPARE(list->ItemCount(), files.size());
            list->setFocus();
            int chosen = row;
            if (way == Way::Click) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOfRow(list, row));
            } else if (way == Way::Keyboard) {
                QTest::keyClick(list, Qt::Key_End); // the focus row moves, so Home selects
                QTest::keyClick(list, Qt::Key_Home);
                for (int i = 0; i < row; ++i)
                    QTest::keyClick(list, Qt::Key_Down);
            } else {
                // The characters a keyboard types; marks that print nothing are left out.
                QString typed;
                // The last four characters are ".jpg". A soft hyphen or a zero-width joiner is a
                // format character, for which isPrint() is false, so for those rows the typed text
                // is that of the plain name.
                for (const QChar c : list->Name(row).left(list->Name(row).size() - 4))
                    if (c.isPrint())
                        typed += c;
                for (const QChar c : typed) {
                    // The event carries the character as text and no usable key code, so the
                    // search has to work from the text, as it must for letters that have no key of
                    // their own.
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(list, &press);
                }
                const QList<int> now = selectedRows(list);
                QVERIFY2(now.size() == 1, trace);
                // The typed text can fit both names: "a" fits A.jpg and a.jpg. So the test doesn't
                // insist on the intended row, but goes on with the one the list selected and holds
                // the run to that.
                chosen = now[0];
                QVERIFY2(list->Name(chosen).startsWith(typed, Qt::CaseInsensitive), trace);
            }
            QVERIFY2(selectedRows(list) == QList<int>{chosen}, trace);
            form.SpinEdit1->SetText(QStringLiteral("10"));
            ModalAnswerer answer;
            answer.next([&](QWidget* box) {
                answer.next(
                    [&](QWidget* done) { QTest::keyClick(done->focusWidget(), Qt::Key_Return); });
                QTest::keyClick(box->focusWidget(), Qt::Key_Return); // Yes
            });
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            const QByteArray shown = list->NameBytes(chosen);
            // The displayed name and the stored bytes of a row must belong to the same file.
            QCOMPARE(QFile::decodeName(shown), list->Name(chosen));
            for (const QString& f : files) {
                const std::string path = (dir.path() / QFile::encodeName(f).toStdString()).string();
                // Compared as bytes, so that names which look or sort alike are told apart. The
                // chosen file must have shrunk from 40 to 10 pixels in width and the other must be
                // unchanged to the byte.
                if (QFile::encodeName(f) == shown)
                    QVERIFY2(jr::testkit::decodeRgb(jrtest::readBytes(path)).width == 10,
                             trace + " " + f.toUtf8());
                else
                    QVERIFY2(jrtest::readBytes(path) == picture, trace + " " + f.toUtf8());
            }
        }
    }
}

// Supplies main(), which creates the application object and runs the slots. The moc output is
// included after it because a class with Q_OBJECT that is defined in a .cpp file needs its
// generated code compiled together with that file.
QTEST_MAIN(FormTest)
#include "mainwindow_test.moc"
