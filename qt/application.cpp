// The application around the main window.
#include "application.h"

#include "base/errors.h"
#include "msgbox.h"
#include "run/startup.h"
#include "windowfont.h"

#include "uimodel/layout.h"
#include "uimodel/messagebox.h"
#include "uimodel/texts.h"
#include "version.h"

#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QWidget>

#if defined(__GNUC__) && !defined(_WIN32)
#include <cxxabi.h>
#include <dlfcn.h>
#define JR_HAVE_DLADDR 1
#endif
#include <memory>
#include <new>
#include <typeinfo>

namespace jr::ui {

namespace {

QString messageOf(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Goes from the particular to the general: the program's own exceptions carry their name, a failed
// allocation has a fixed one, and anything else is named by its run-time type.
QString classNameOf(const std::exception& error) {
    if (auto* e = dynamic_cast<const jr::Exception*>(&error))
        return QString::fromLatin1(e->className());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("EOutOfMemory");
#ifdef JR_HAVE_DLADDR
    int status = 0;
    // The demangler returns memory from malloc, hence free as the deleter. With
    // "St13runtime_error" the result is "std::runtime_error"; if demangling fails, the raw type
    // name is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(error).name());
#else
    return QString::fromLatin1(typeid(error).name());
#endif
}

// Starts from the executable's name and address 0, and replaces both together only when the
// exception's address is found in a loaded module.
void showStartupError(const std::exception& error) {
    QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    quintptr address = 0;
#ifdef JR_HAVE_DLADDR
    if (auto* e = dynamic_cast<const jr::Exception*>(&error)) {
        Dl_info info{};
        if (e->address() && dladdr(e->address(), &info) && info.dli_fname) {
            module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
            // The offset within the module, which does not change with where the module was
            // loaded: 0x7f0000001234 in a module based at 0x7f0000000000 gives 0x1234.
            address = reinterpret_cast<quintptr>(e->address()) -
                      reinterpret_cast<quintptr>(info.dli_fbase);
        }
    }
#endif
    TMessageForm box(startupErrorText(classNameOf(error), module, address, messageOf(error)),
                     MsgKind::Error, mbOK, QString::fromUtf16(uimodel::kStartupErrorCaption));
    box.exec();
}

// Overrides two tooltip delays and passes every other question on to the style it wraps.
class HintTimingStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay)
            return uimodel::kHintWakeMs;
        // No quick follow-up hint: from one hinted control to the next the pointer rests
        // 500 ms again.
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

void installHintTiming() {
    // QApplication takes ownership of the style, so nothing here deletes it.
    QApplication::setStyle(new HintTimingStyle);
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(QString::fromUtf16(uimodel::kApplicationTitle)) {}

// An exception must not unwind through Qt's event loop, so it ends here. The box runs a loop of
// its own, whose events pass through this method too. Something thrown that is not a
// std::exception is shown with an empty message.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
    } catch (...) {
        showException(std::runtime_error(""));
    }
    // After an error the event counts as handled, so Qt does not offer it to anyone else.
    return true;
}

QString errorDisplayText(const QString& message) {
    return QString::fromStdU16String(uimodel::errorDisplayText(message.toStdU16String()));
}

void showException(const std::exception& error) {
    // Guarded: either may be gone by the time the box is dismissed.
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // While a widget holds the mouse, for instance in the middle of a drag, it would receive the
    // clicks meant for the box.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Null when the running application object is of another class; the title then comes from the
    // constant.
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    const QString title = app ? app->Title() : QString::fromUtf16(uimodel::kApplicationTitle);
    TMessageForm box(errorDisplayText(messageOf(error)), MsgKind::Error, mbOK, title, mainWindow());
    box.exec();
    restoreFocus(active, focus);
}

// Returns normally after an error too. A caller that must tell the two apart sets its result
// beforehand, as TChooserList::keyPressEvent does with its taken flag.
void guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& error) {
        showException(error);
    }
}

QString startupErrorText(const QString& className, const QString& module, quintptr address,
                         const QString& message) {
    return QString::fromStdU16String(uimodel::startupErrorText(
        className.toStdU16String(), module.toStdU16String(), address, message.toStdU16String()));
}

// The application object comes first, since icons, fonts and screens need it, and the style and
// font are set before createWindow so that the window is built with them.
int runApplication(char* programName, const std::function<QWidget*()>& createWindow) {
    // No argument reaches Qt: the command line changes nothing.
    static int qtArgc = 1;
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static char* qtArgv[] = {programName, nullptr};
    TApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("jpgresize"));
    QCoreApplication::setApplicationVersion(QStringLiteral(JR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("jpgresize"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/jpgresize/icon-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    installHintTiming();
    QApplication::setFont(windowFont());

    // There may be no screen; the depth is then left as it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        useScreenDepth(screen->depth());

    // Declared after app and so destroyed before it: widgets must be gone before the application
    // object is.
    std::unique_ptr<QWidget> window;
    // Covers making and showing the window only. Errors from events delivered later are caught in
    // TApplication::notify.
    try {
        window.reset(createWindow());
        setMainWindow(window.get());
        window->show();
    } catch (const std::exception& error) {
        showStartupError(error);
        return 1;
    }
    return app.exec();
}

} // namespace jr::ui
