// Resizes one picture, or a batch of a folder's pictures, and prints how it ended: "ok", or the
// error's kind and message. Run by the failure-injection tests with system calls made to fail
// underneath it.
//   inject_probe PICTURE WIDTH
//   inject_probe --batch WORKERS WIDTH FOLDER NAME...
//   inject_probe --write SOURCE TARGET   (SOURCE's bytes written over, or as, TARGET)
//   inject_probe --recover               (what the program does at start-up with the copies)
#include "batch.h"
#include "errors.h"
#include "fileio.h"
#include "recovery.h"
#include "step.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Chooser : jr::ChooserState {
    std::string folder;
    std::vector<std::string> names;
    int32_t width = 0;
    std::string currentFolder() const override { return folder; }
    int32_t itemCount() const override { return static_cast<int32_t>(names.size()); }
    std::string itemName(int32_t i) const override { return names.at(i); }
    bool itemSelected(int32_t) const override { return true; }
    int32_t widthLimit() const override { return width; }
    int32_t heightLimit() const override { return 100000; }
};

struct Yes : jr::RunDialogs {
    bool confirm(const std::string&) override { return true; }
    void inform(const std::string&) override {}
};

} // namespace

int main(int argc, char** argv) {
    const bool batch = argc >= 6 && std::strcmp(argv[1], "--batch") == 0;
    const bool write = argc == 4 && std::strcmp(argv[1], "--write") == 0;
    const bool recover = argc == 2 && std::strcmp(argv[1], "--recover") == 0;
    if (!batch && !write && !recover && argc != 3)
        return 2;
    try {
        if (recover) {
            jr::recoverInterruptedWrites();
        } else if (write) {
            jr::writeFileSafely(argv[3], jr::readWholeFile(argv[2]));
        } else if (batch) {
            Chooser chooser;
            chooser.width = std::atoi(argv[3]);
            chooser.folder = argv[4];
            chooser.names.assign(argv + 5, argv + argc);
            Yes dialogs;
            jr::runBatch(chooser, dialogs, static_cast<unsigned>(std::atoi(argv[2])));
        } else {
            const int32_t width = std::atoi(argv[2]);
            jr::resizePicture(argv[1], width, 10000);
        }
        std::printf("ok");
    } catch (const jr::Exception& e) {
        std::printf("%s|%s", e.className(), e.what());
    }
    return 0;
}
