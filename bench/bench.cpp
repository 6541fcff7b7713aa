// Benchmark: the resize step per picture against the bare libjpeg-turbo floor, and peak memory.
#include "child.h"
#include "errors.h"
#include "fit.h"
#include "jpegimage.h"
#include "resizer.h"
#include "testkit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/wait.h>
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
    fs::remove_all(work);
    return 0;
}
