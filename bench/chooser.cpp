// Benchmark: the chooser with a camera card's folder of 20,000 pictures, widgets offscreen.
#include "directorylistbox.h"
#include "filelistbox.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 20000;
constexpr int kRounds = 5;
constexpr double kTargetMs = 100;

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK-FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Absolute: the chooser takes every folder as a path from the root.
    const fs::path work = fs::absolute(argv[1]);
    const fs::path folder = work / "card";
    fs::create_directories(folder);
    char name[32];
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        if (!fs::exists(folder / name))
            std::ofstream(folder / name) << 'x';
    }

    jr::ui::TForm1 form(QString::fromStdString(work.string()));
    auto* list = form.FileListBox1;
    // The folder is entered as the user enters it: through the folder list, whose model reads
    // the names that the file list shows.
    auto* folders = form.DirectoryListBox1;
    const QString cardPath = QString::fromStdString(folder.string());
    const QString workPath = QString::fromStdString(work.string());

    std::vector<double> listing, selectAll, clearAll, readAll, readAfterOne;
    int selected = 0;
    QElapsedTimer t;
    for (int round = 0; round < kRounds; ++round) {
        folders->SetDirectory(workPath, QStringLiteral("/"));
        t.start();
        folders->SetDirectory(cardPath, QStringLiteral("/"));
        listing.push_back(t.nsecsElapsed() / 1e6);

        t.start();
        form.Button2Click();
        selectAll.push_back(t.nsecsElapsed() / 1e6);

        // As the button makes it: the request of the chosen names.
        t.start();
        selected = static_cast<int>(form.runRequest().names.size());
        readAll.push_back(t.nsecsElapsed() / 1e6);

        // One flag cleared by hand splits the selection; making the request must stay quick.
        list->SetSelected(kFiles / 2, false);
        t.start();
        selected += static_cast<int>(form.runRequest().names.size());
        readAfterOne.push_back(t.nsecsElapsed() / 1e6);

        t.start();
        form.Button3Click();
        clearAll.push_back(t.nsecsElapsed() / 1e6);
    }
    if (list->ItemCount() != kFiles || selected != 2 * kFiles - 1) {
        std::fprintf(stderr, "listed %d, counted %d selected flags\n", list->ItemCount(), selected);
        return 1;
    }

    struct Row {
        const char* what;
        double ms;
    } rows[] = {{"list the folder", medianMs(listing)},
                {"select all", medianMs(selectAll)},
                {"make the request", medianMs(readAll)},
                {"request after one cleared", medianMs(readAfterOne)},
                {"clear all", medianMs(clearAll)}};
    std::printf("chooser, %d files        median ms\n", kFiles);
    bool met = true;
    for (const Row& r : rows) {
        std::printf("%-24s %10.1f\n", r.what, r.ms);
        met = met && r.ms <= kTargetMs;
    }
    std::printf("chooser target <= %.0f ms each: %s\n", kTargetMs, met ? "met" : "MISSED");
    return 0;
}
