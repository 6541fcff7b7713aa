// Resizes a copy of every file of a folder and reports how each ended: resized, error, crash, hang.
#include "base/errors.h"
#include "child.h"
#include "run/batch.h"
#include "run/step.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Each file is resized in a forked child working on a copy, so a crash or an endless loop ends
// that child and the sweep goes on. The parent learns the outcome from the text on the pipe and
// from the wait status, tallies it by kind and prints one line per file.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: jpgresize_sweep FOLDER [width height]\n";
        return 2;
    }
    // Both sizes must be given to count: with a width alone argc is 3, and 800 by 600 is used.
    const int width = argc > 3 ? std::atoi(argv[2]) : 800;
    const int height = argc > 3 ? std::atoi(argv[3]) : 600;
    // The process id in the name keeps sweeps running at the same time out of each other's copies.
    const fs::path work =
        fs::temp_directory_path() / ("jpgresize-sweep-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::map<std::string, int> tally;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[1]))
        if (e.is_regular_file() && e.path().extension() != ".md" && e.path().extension() != ".tsv")
            files.push_back(e.path());
    // A directory iterator gives no fixed order; sorting makes two reports comparable line by
    // line.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const fs::path copy = work / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        // copy_file carries the permissions over, so the copy of a read-only file would be
        // read-only too.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        int pipefd[2];
        if (pipe(pipefd) != 0)
            return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(pipefd[0]);
            // After 60 seconds SIGALRM ends the child by its default action, which the parent
            // reports as a hang.
            alarm(60);
            std::string line;
            try {
                jr::resizePicture(copy.string(), width, height);
                line = "resized";
            } catch (const jr::Exception& e) {
                // An exception of another type is not caught here: it aborts the child and is
                // counted as a crash.
                line = std::string("error ") + e.className() + ": " + e.what();
            }
            (void)!write(pipefd[1], line.data(), line.size());
            // Leaves without flushing the output buffers inherited from the parent, whose report
            // lines could otherwise be printed twice.
            _exit(0);
        }
        // While the parent holds this write end open, the pipe never reports its end and
        // collectChild would wait forever.
        close(pipefd[1]);
        const ChildResult result = collectChild(child, pipefd[0]);
        std::string line = result.output;
        const int status = result.status;
        std::string kind;
        if (WIFSIGNALED(status)) {
            kind = WTERMSIG(status) == SIGALRM ? "hang" : "crash";
            line = kind + " (signal " + std::to_string(WTERMSIG(status)) + ")";
        } else {
            // A child that ended without a signal but wrote nothing also counts as an error.
            kind = line.rfind("resized", 0) == 0 ? "resized" : "error";
            // An error must leave the original byte for byte.
            if (kind == "error") {
                std::ifstream a(file, std::ios::binary), b(copy, std::ios::binary);
                const std::string sa((std::istreambuf_iterator<char>(a)), {});
                const std::string sb((std::istreambuf_iterator<char>(b)), {});
                if (sa != sb) {
                    kind = "damaged";
                    line += "  [ORIGINAL CHANGED]";
                }
            }
        }
        ++tally[kind];
        std::cout << file.filename().string() << "\t" << line << "\n";
    }
    fs::remove_all(work);
    std::cout << "---\n";
    for (const auto& [k, v] : tally)
        std::cout << k << ": " << v << "\n";
    // A kind has an entry only once it has occurred, so count tells whether it did. Plain errors
    // leave the exit code at 0.
    return tally.count("crash") || tally.count("hang") || tally.count("damaged") ? 1 : 0;
}
