// Benchmark: the resize step per picture against the bare libjpeg-turbo floor, and peak memory.
#include "batch.h"
#include "child.h"
#include "errors.h"
#include "fit.h"
#include "jpegimage.h"
#include "step.h"
#include "testkit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace tk = jr::testkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidthLimit = 800;
constexpr int kHeightLimit = 600;

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& p, const std::vector<uint8_t>& d) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

struct Sample {
    std::string kind;
    fs::path path;
};

std::vector<Sample> prepare(const fs::path& dir) {
    fs::create_directories(dir);
    std::vector<Sample> samples;
    auto make = [&](const std::string& kind, const std::string& name, tk::Kind k, int w, int h) {
        const fs::path p = dir / name;
        if (!fs::exists(p)) {
            std::cerr << "generating " << p << "\n";
            tk::Fixture fixture;
            fixture.width = w;
            fixture.height = h;
            fixture.kind = k;
            fixture.quality = 92;
            fixture.pixel = tk::cameraLike;
            writeAll(p, tk::makeJpeg(fixture));
        }
        samples.push_back({kind, p});
    };
    for (int i = 0; i < 10; ++i)
        make("12MP baseline", "base" + std::to_string(i) + ".jpg", tk::Kind::Baseline, 4000, 3000);
    for (int i = 0; i < 2; ++i)
        make("12MP progressive", "prog" + std::to_string(i) + ".jpg", tk::Kind::Progressive, 4000,
             3000);
    make("12MP greyscale", "grey.jpg", tk::Kind::Grey, 4000, 3000);
    const fs::path huge = dir / "huge.jpg";
    if (!fs::exists(huge)) {
        std::cerr << "generating " << huge << "\n";
        tk::writeLargeJpeg(huge.string(), 20000, 5000, 92);
    }
    samples.push_back({"100MP baseline", huge});
    return samples;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Peak resident memory of this process so far, from the kernel's high-water mark.
long peakKilobytesOfSelf() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// One resize step in a fresh process, so that its peak resident memory is its own. (The
// rusage of a forked child would count the parent's pages it shared before exec.)
long peakKilobytesOfStep(const char* self, const fs::path& copy) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(self, self, "--one", copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    const ChildResult result = collectChild(child, out[0]);
    if (!WIFEXITED(result.status) || WEXITSTATUS(result.status) != 0)
        return -1;
    return std::atol(result.output.c_str());
}

// The whole batch over a folder of copies, as the window would start it.
struct BatchChooser : jr::ChooserState {
    std::string folder;
    std::vector<std::string> names;
    std::string currentFolder() const override { return folder; }
    int32_t itemCount() const override { return static_cast<int32_t>(names.size()); }
    std::string itemName(int32_t i) const override { return names.at(i); }
    bool itemSelected(int32_t) const override { return true; }
    int32_t widthLimit() const override { return kWidthLimit; }
    int32_t heightLimit() const override { return kHeightLimit; }
};

struct YesDialogs : jr::RunDialogs {
    bool confirm(const std::string&) override { return true; }
    void inform(const std::string&) override {}
};

constexpr int kBatchPictures = 24;

// Wall time of a batch of 24 camera pictures with all workers and with one, and the single-core
// floor for the same pictures, measured side by side.
void batchFigure(const std::vector<Sample>& samples, const fs::path& work, int rounds) {
    std::vector<std::vector<uint8_t>> sources;
    for (const auto& s : samples)
        if (s.kind == "12MP baseline")
            sources.push_back(readAll(s.path));
    BatchChooser chooser;
    chooser.folder = (work / "batch").string();
    fs::create_directories(chooser.folder);
    for (int i = 0; i < kBatchPictures; ++i)
        chooser.names.push_back("b" + std::to_string(i) + ".jpg");
    auto lay = [&] {
        for (int i = 0; i < kBatchPictures; ++i)
            writeAll(chooser.folder + "/" + chooser.names[i], sources[i % sources.size()]);
        ::sync();
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<double> all, one, floor;
    YesDialogs dialogs;
    for (int round = 0; round < rounds; ++round) {
        lay();
        auto t0 = Clock::now();
        jr::runBatch(chooser, dialogs, cores);
        all.push_back(seconds(Clock::now() - t0));
        lay();
        t0 = Clock::now();
        jr::runBatch(chooser, dialogs, 1);
        one.push_back(seconds(Clock::now() - t0));
        t0 = Clock::now();
        for (int i = 0; i < kBatchPictures; ++i)
            tk::bareDecodeEncode(sources[i % sources.size()], 800, 600);
        floor.push_back(seconds(Clock::now() - t0));
    }
    const double a = median(all), o = median(one), f = median(floor);
    std::printf("batch of %d 12MP pictures, %u cores: all workers %.2f s, one worker %.2f s, "
                "single-core floor %.2f s\n",
                kBatchPictures, cores, a, o, f);
    std::printf("batch speed-up %.2f (target >= 1.8: %s), %.2f of the single-core floor\n", o / a,
                o / a >= 1.8 ? "met" : "MISSED", a / f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--one") {
        try {
            jr::resizePicture(
                argv[2], [] { return kWidthLimit; }, [] { return kHeightLimit; });
        } catch (const jr::Exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
        std::cout << peakKilobytesOfSelf() << "\n";
        return 0;
    }
    const fs::path dir = argc > 1 ? argv[1] : "build/bench-data";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    const auto samples = prepare(dir);
    const fs::path work = dir / "work";
    fs::create_directories(work);

    std::vector<std::string> kinds;
    for (const auto& s : samples)
        if (std::find(kinds.begin(), kinds.end(), s.kind) == kinds.end())
            kinds.push_back(s.kind);

    std::printf("%-18s %6s %12s %12s %7s\n", "kind", "runs", "resize ms", "floor ms", "ratio");
    bool ratioOk = true;
    for (const auto& kind : kinds) {
        std::vector<double> ours, floor;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& s : samples) {
                if (s.kind != kind)
                    continue;
                const auto bytes = readAll(s.path);
                const fs::path copy = work / s.path.filename();
                writeAll(copy, bytes);
                // Flushed now, so that the step's own flush to disk does not pay for the copy.
                ::sync();

                // The floor: decode with the same parameters, encode a picture of the new size.
                jr::TJPEGImage header;
                header.LoadFromData(jr::Bytes(bytes.begin(), bytes.end()), s.path.string());
                const jr::FitResult fit = jr::fitPicture(
                    header.Width(), header.Height(), [] { return kWidthLimit; },
                    [] { return kHeightLimit; });
                auto runFloor = [&] {
                    const auto t0 = Clock::now();
                    tk::bareDecodeEncode(bytes, fit.newWidth, fit.newHeight);
                    floor.push_back(seconds(Clock::now() - t0) * 1000);
                };
                auto runOurs = [&] {
                    const auto t0 = Clock::now();
                    jr::resizePicture(
                        copy.string(), [] { return kWidthLimit; }, [] { return kHeightLimit; });
                    ours.push_back(seconds(Clock::now() - t0) * 1000);
                };
                // Alternate the order: whichever runs second finds memory the first one freed.
                if (round % 2) {
                    runFloor();
                    runOurs();
                } else {
                    runOurs();
                    runFloor();
                }
            }
        }
        const double m = median(ours), f = median(floor);
        ratioOk = ratioOk && m / f <= 1.05;
        std::printf("%-18s %6zu %12.1f %12.1f %7.3f\n", kind.c_str(), ours.size(), m, f, m / f);
    }

    const auto& huge = samples.back();
    const fs::path copy = work / huge.path.filename();
    writeAll(copy, readAll(huge.path));
    const long peak = peakKilobytesOfStep(argv[0], copy);
    const double fileMb = static_cast<double>(fs::file_size(huge.path)) / (1024.0 * 1024.0);
    const double peakMb = static_cast<double>(peak) / 1024.0;
    std::printf("100MP step: peak resident %.1f MB, file %.1f MB, target <= %.1f MB: %s\n", peakMb,
                fileMb, fileMb + 64, peakMb <= fileMb + 64 ? "met" : "MISSED");
    std::printf("time ratio target <= 1.05: %s\n", ratioOk ? "met" : "MISSED");
    batchFigure(samples, work, 3);
    fs::remove_all(work);
    return 0;
}
