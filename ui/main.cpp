// Program entry: start-up with the main window made from the current folder.
#include "application.h"
#include "unit1.h"

#include <QDir>

int main(int, char** argv) {
    return jr::ui::runApplication(
        argv[0], [] { return new jr::ui::TForm1(QDir::cleanPath(QDir::currentPath())); });
}
