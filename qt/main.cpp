// Program entry: start-up with the main window made from the current folder.
#include "application.h"
#include "mainwindow.h"
#include "run/startup.h"

#include <QByteArray>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {
// The current folder as the file system names it. A folder deleted under the process has no
// name left; the shell's record of it is then the best there is.
QByteArray currentFolder() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer))
        return buffer;
    const char* pwd = std::getenv("PWD");
    return pwd && pwd[0] == '/' ? QByteArray(pwd) : QByteArray("/");
}
} // namespace

int main(int, char** argv) {
    jr::startUp();
    const QByteArray start = currentFolder();
    return jr::ui::runApplication(argv[0], [start] { return new jr::ui::TForm1(start); });
}
