// Benchmark: the Windows chooser with a camera card's folder of 20,000 pictures: the window up
// in it, and its parts (reading the folder, ordering the names, filling the list box, drawing);
// select all, the request of the chosen names, clear all. Run under Wine on a display.
#include "folders.h"
#include "mainwindow.h"

#include "uimodel/chooser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Names run from IMG_00000.JPG to IMG_19999.JPG, and the final check expects the request to hold
// exactly this many.
constexpr int kFiles = 20000;
constexpr int kRounds = 3;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

template <class F> double timed(F&& f) {
    const auto t0 = Clock::now();
    f();
    return ms(Clock::now() - t0);
}

// Takes its own copy, so sorting leaves the caller's samples in round order. With three rounds it
// returns element 1 of the sorted times, so one slow round does not shift the figure. The list
// must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every message waiting for the window, drawing among them.
void pump() {
    // PeekMessageW returns zero once the queue is empty, where GetMessageW would block, so the
    // loop ends as soon as the pending work is done.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

} // namespace

// Fills the folder once, then builds, uses and destroys a new window in each round, so that every
// round adds one sample to each list of times. The exit code is 2 for wrong arguments and 1 for a
// wrong count of chosen names; a missed time target is printed but still ends with 0.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: chooser_win WORK-FOLDER\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]) / "card";
    fs::create_directories(folder);
    wchar_t name[32];
    for (int i = 0; i < kFiles; ++i) {
        ::swprintf(name, 32, L"IMG_%05d.JPG", i);
        // Files left by an earlier run are kept, so a repeated run creates just the missing ones.
        if (!fs::exists(folder / name))
            std::ofstream(folder / name) << 'x';
    }
    // As the program sets the process up: COM for the taskbar, the common controls.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    const std::wstring path = jr::win::fullPath(folder.wstring());
    std::vector<double> read, order, window, shown, selectAll, request, clearAll;
    std::size_t chosen = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::wstring> folders, names;
        read.push_back(timed([&] { jr::win::readFolder(path, true, folders, names); }));
        // Works in place on the names the timed read above has just filled in, so the two steps
        // cannot change places.
        order.push_back(timed([&] {
            std::erase_if(names,
                          [](const std::wstring& n) { return !jr::uimodel::isPictureName(n); });
            jr::uimodel::orderNames(names, jr::win::windowsFolders());
        }));
        ::SetCurrentDirectoryW(path.c_str());
        // The constructor is given no folder; the process's current folder has been set to the
        // card just before.
        jr::win::TForm1* form = nullptr;
        window.push_back(timed([&] { form = new jr::win::TForm1(); }));
        // Pumping inside the timed part makes the queued drawing count towards the figure; the
        // same holds for select all and clear all.
        shown.push_back(timed([&] {
            form->Show(SW_SHOWNORMAL);
            pump();
        }));
        selectAll.push_back(timed([&] {
            form->Button2Click();
            pump();
        }));
        // Must run between select all and clear all, while the names are still chosen.
        request.push_back(timed([&] { chosen = form->runRequest().names.size(); }));
        clearAll.push_back(timed([&] {
            form->Button3Click();
            pump();
        }));
        // The messages left after the window is gone are drained here, untimed, so that they do
        // not fall into the next round's figures.
        delete form;
        pump();
    }
    // Holds the count of the last round, as each round overwrites it.
    if (chosen != kFiles) {
        std::fprintf(stderr, "the request held %zu names of %d\n", chosen, kFiles);
        return 1;
    }
    std::printf("Windows chooser, %d files     median ms\n", kFiles);
    const struct {
        const char* what;
        double ms;
    } rows[] = {{"read the folder", median(read)},
                {"pick and order the names", median(order)},
                {"make the window in it", median(window)},
                {"show and draw it", median(shown)},
                {"select all", median(selectAll)},
                {"make the request", median(request)},
                {"clear all", median(clearAll)}};
    for (const auto& r : rows)
        std::printf("%-28s %10.1f\n", r.what, r.ms);
    // A sum of two medians, which may come from different rounds: 400 ms to make and 60 ms to show
    // give 460.
    const double up = median(window) + median(shown);
    std::printf("window up within 1000 ms: %s (%.0f); select and clear all within 300 ms: %s\n",
                up <= 1000 ? "met" : "MISSED", up,
                median(selectAll) <= 300 && median(clearAll) <= 300 ? "met" : "MISSED");
    return 0;
}
