// Runs the real start-up with a window that closes itself, or with one whose creation fails;
// prints the start-up error box's caption and text, then ends as the application does.
#include "application.h"
#include "base/errors.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool fail = argc > 1 && std::strcmp(argv[1], "fail") == 0;
    return jr::ui::runApplication(argv[0], [fail]() -> QWidget* {
        if (fail) {
            QTimer::singleShot(50, [] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                const QString text = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
                std::printf("%s|%s", qPrintable(box->windowTitle()), qPrintable(text));
                std::fflush(stdout);
                box->close();
            });
            throw jr::EFOpenError("no window");
        }
        auto* w = new QWidget;
        QTimer::singleShot(100, w, [w] { w->close(); });
        return w;
    });
}
