// Resizes one picture, or a batch of a folder's pictures, and prints how it ended: "ok", or the
// error's kind and message. Run by the failure-injection tests with system calls made to fail
// underneath it.
//   inject_probe PICTURE WIDTH
//   inject_probe --batch WORKERS WIDTH FOLDER NAME...
//   inject_probe --stop MS WIDTH FOLDER NAME...  (a run on its own thread, stopped after MS ms;
//                                                 prints the text of its last box)
//   inject_probe --write SOURCE TARGET   (SOURCE's bytes written over, or as, TARGET)
//   inject_probe --recover               (what the program does at start-up with the copies)
#include "batch.h"
#include "errors.h"
#include "fileio.h"
#include "recovery.h"
#include "step.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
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

// The chooser of --batch and --stop: WIDTH FOLDER NAME... from the third argument on.
Chooser chooserOf(int argc, char** argv) {
    Chooser chooser;
    chooser.width = std::atoi(argv[3]);
    chooser.folder = argv[4];
    chooser.names.assign(argv + 5, argv + argc);
    return chooser;
}

struct Yes : jr::RunDialogs {
    bool confirm(const std::string&) override { return true; }
    void inform(const std::string&) override {}
};

// Stops the run after a while, as the window's stop button would.
struct StopLater : jr::RunWatcher {
    int ms = 0;
    void changed() override {}
    bool watch(jr::BackgroundRun& run) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        run.stop();
        run.wait();
        return true;
    }
};

struct Told : jr::RunDialogs {
    std::string last;
    bool confirm(const std::string&) override { return true; }
    void inform(const std::string& text) override { last = text; }
};

} // namespace

int main(int argc, char** argv) {
    const bool batch = argc >= 6 && std::strcmp(argv[1], "--batch") == 0;
    const bool stop = argc >= 6 && std::strcmp(argv[1], "--stop") == 0;
    const bool write = argc == 4 && std::strcmp(argv[1], "--write") == 0;
    const bool recover = argc == 2 && std::strcmp(argv[1], "--recover") == 0;
    if (!batch && !stop && !write && !recover && argc != 3)
        return 2;
    try {
        if (recover) {
            jr::recoverInterruptedWrites();
        } else if (write) {
            jr::writeFileSafely(argv[3], jr::readWholeFile(argv[2]));
        } else if (stop) {
            const Chooser chooser = chooserOf(argc, argv);
            StopLater watcher;
            watcher.ms = std::atoi(argv[2]);
            Told dialogs;
            jr::runBatch(chooser, dialogs, watcher);
            std::printf("%s", dialogs.last.c_str());
            return 0;
        } else if (batch) {
            const Chooser chooser = chooserOf(argc, argv);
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
