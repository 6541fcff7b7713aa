// Resizes one picture, or a batch of a folder's pictures, and prints how it ended: "ok", or the
// error's kind and message. Run by the failure-injection tests with system calls made to fail
// underneath it.
//   inject_probe PICTURE WIDTH
//   inject_probe --batch WORKERS WIDTH FOLDER NAME...
//   inject_probe --stop WIDTH FOLDER NAME...  (a run on its own thread, stopped once a write of
//                                             the run waits at the fault shim's write gate, which
//                                             then opens; prints the text of its last box)
//   inject_probe --write SOURCE TARGET   (SOURCE's bytes written over, or as, TARGET)
//   inject_probe --recover               (what the program does at start-up with the copies)
#include "base/errors.h"
#include "files/fileio.h"
#include "files/recovery.h"
#include "run/batch.h"
#include "run/step.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace {

// The request of --batch and --stop: WIDTH FOLDER NAME... from argument `at` on, every name
// chosen.
jr::RunRequest requestOf(int argc, char** argv, int at, unsigned workers) {
    jr::RunRequest request;
    request.widthLimit = std::atoi(argv[at]);
    request.heightLimit = 100000;
    request.folder = argv[at + 1];
    request.names.assign(argv + at + 2, argv + argc);
    request.workers = workers;
    return request;
}

struct Yes : jr::RunDialogs {
    bool confirm(const std::string&) override { return true; }
    void inform(const std::string&) override {}
};

// Waits for the run, as a window with no box would.
struct Wait : jr::RunWatcher {
    void changed() override {}
    bool watch(jr::BackgroundRun& run) override {
        run.wait();
        return true;
    }
};

// Stops the run while its writer is held in a write at the shim's gate, as the window's stop
// button would, and then lets the write go on; waits a minute at most for the hold.
struct StopWhenHeld : jr::RunWatcher {
    void changed() override {}
    bool watch(jr::BackgroundRun& run) override {
        using Held = int (*)();
        const auto held = reinterpret_cast<Held>(::dlsym(RTLD_DEFAULT, "jrHeldAtGate"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!(held && held()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!(held && held()))
            std::fprintf(stderr, "inject_probe: no write of the run waited at the gate\n");
        run.stop();
        if (const char* gate = std::getenv("JR_WRITE_GATE"))
            if (FILE* f = std::fopen(gate, "w")) {
                std::fprintf(f, "1000000\n");
                std::fclose(f);
            }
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
    const bool stop = argc >= 5 && std::strcmp(argv[1], "--stop") == 0;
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
            StopWhenHeld watcher;
            Told dialogs;
            jr::runBatch(requestOf(argc, argv, 2, 0), dialogs, watcher);
            std::printf("%s", dialogs.last.c_str());
            return 0;
        } else if (batch) {
            Yes dialogs;
            Wait watcher;
            jr::runBatch(requestOf(argc, argv, 3, static_cast<unsigned>(std::atoi(argv[2]))),
                         dialogs, watcher);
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
