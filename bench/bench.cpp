// Benchmark: the resize step per picture against the bare libjpeg-turbo floor, the step broken
// down into its parts, the batch with one worker and with all, and peak memory. Built for Linux
// and for Windows (run under Wine), with the same table.
#include "base/errors.h"
#include "base/freememory.h"
#include "base/processors.h"
#include "files/fileio.h"
#include "picture/bitmap.h"
#include "picture/fit.h"
#include "picture/jpegimage.h"
#include "run/batch.h"
#include "run/step.h"
#include "testkit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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

// Files written since the last settle().
std::vector<fs::path> gUnsettled;

void writeAll(const fs::path& p, const std::vector<uint8_t>& d) {
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    }
    gUnsettled.push_back(p);
}

// What was just written goes to the disk now, so that a step's own flush does not pay for it: a
// journal's commit may write out every file written before it.
void settle() {
#ifdef _WIN32
    for (const fs::path& p : gUnsettled) {
        HANDLE h = ::CreateFileW(p.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ::FlushFileBuffers(h);
            ::CloseHandle(h);
        }
    }
#else
    ::sync();
#endif
    gUnsettled.clear();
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

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F> double timed(F&& f) {
    const auto t0 = Clock::now();
    f();
    return ms(Clock::now() - t0);
}

// Every figure also goes to the figures file, a "name<TAB>value" line each, so that the runs on
// both platforms can be set side by side.
std::FILE* gFigures = nullptr;
std::string gFigurePrefix; // the batch alone, run again under another affinity
void figure(const std::string& name, double value) {
    if (gFigures)
        std::fprintf(gFigures, "%s%s\t%.3f\n", gFigurePrefix.c_str(), name.c_str(), value);
}

// Peak resident memory of this process so far.
long peakKilobytesOfSelf() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return static_cast<long>(counters.PeakWorkingSetSize / 1024);
    return -1;
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
#endif
}

// One resize step in a fresh process, so that its peak resident memory is its own.
long peakKilobytesOfStep(const char* self, const fs::path& copy) {
    std::string command = "\"" + std::string(self) + "\" --one \"" + copy.string() + "\"";
#ifdef _WIN32
    // The command interpreter takes off the outer pair of quotes.
    command = "\"" + command + "\"";
    std::FILE* child = ::_popen(command.c_str(), "r");
#else
    std::FILE* child = ::popen(command.c_str(), "r");
#endif
    if (!child)
        return -1;
    char line[64] = "";
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
#ifdef _WIN32
    const int status = ::_pclose(child);
#else
    const int status = ::pclose(child);
#endif
    return read && status == 0 ? std::atol(line) : -1;
}

// The plain file calls of a write-back, apart from our code: write a new file in the folder,
// flush it to the disk, rename it over the picture.
struct FileCalls {
    double write = 0, flush = 0, rename = 0;
};

FileCalls plainWriteBack(const fs::path& target, const jr::Bytes& data) {
    FileCalls t;
    const fs::path temporary = target.parent_path() / ".bench-write.tmp";
#ifdef _WIN32
    HANDLE h = INVALID_HANDLE_VALUE;
    t.write = timed([&] {
        h = ::CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD n = 0;
        ::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    });
    t.flush = timed([&] {
        ::FlushFileBuffers(h);
        ::CloseHandle(h);
    });
    t.rename = timed([&] {
        ::MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
#else
    int fd = -1;
    t.write = timed([&] {
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (::write(fd, data.data(), data.size()) < 0)
            std::perror("write");
    });
    t.flush = timed([&] {
        ::fsync(fd);
        ::close(fd);
    });
    t.rename = timed([&] {
        ::rename(temporary.c_str(), target.c_str());
        const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(folder);
        ::close(folder);
    });
#endif
    return t;
}

// The step on the 12-megapixel baseline pictures, part by part: what each part of ours takes,
// and beside it the library's own decode and the plain file calls of a write-back.
void stepBreakdown(const std::vector<Sample>& samples, const fs::path& work, int rounds) {
    std::vector<double> read, header, decode, decodeStretch, encode, writeBack, whole, write, flush,
        rename;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& s : samples) {
            if (s.kind != "12MP baseline")
                continue;
            const fs::path copy = work / s.path.filename();
            writeAll(copy, readAll(s.path));
            settle();
            jr::Bytes bytes;
            read.push_back(timed([&] { bytes = jr::readWholeFile(copy.string()); }));
            const std::vector<uint8_t> plain(bytes.begin(), bytes.end());
            decode.push_back(timed([&] { tk::bareDecode(plain); }));
            jr::TJPEGImage picture;
            header.push_back(timed([&] { picture.LoadFromData(std::move(bytes), copy.string()); }));
            const jr::FitResult fit = jr::fitPicture(
                picture.Width(), picture.Height(), [] { return kWidthLimit; },
                [] { return kHeightLimit; });
            jr::TBitmap bitmap;
            decodeStretch.push_back(timed([&] {
                bitmap.SetWidth(fit.newWidth);
                bitmap.SetHeight(fit.newHeight);
                jr::TCanvas canvas = bitmap.Canvas();
                canvas.StretchDraw(canvas.ClipRect(), picture);
            }));
            jr::Bytes out;
            encode.push_back(timed([&] {
                picture.Assign(std::move(bitmap));
                picture.encode();
                out = picture.takeCompressedData();
            }));
            writeBack.push_back(timed([&] { jr::writeFileSafely(copy.string(), out); }));
            // The plain calls replace the same old picture, whose removal the rename pays for.
            writeAll(copy, readAll(s.path));
            settle();
            const FileCalls calls = plainWriteBack(copy, out);
            write.push_back(calls.write);
            flush.push_back(calls.flush);
            rename.push_back(calls.rename);
            writeAll(copy, readAll(s.path));
            settle();
            whole.push_back(
                timed([&] { jr::resizePicture(copy.string(), kWidthLimit, kHeightLimit); }));
        }
    }
    const double stretch = median(decodeStretch) - median(decode);
    std::printf("\nthe step on a 12MP baseline picture, part by part (median ms of %zu)\n",
                read.size());
    struct Row {
        const char* name;
        double value;
    };
    const Row rows[] = {{"read the file", median(read)},
                        {"read the header", median(header)},
                        {"decode (the library alone)", median(decode)},
                        {"stretch (decode and stretch less decode)", stretch},
                        {"encode", median(encode)},
                        {"write back safely", median(writeBack)},
                        {"  plain write of a new file", median(write)},
                        {"  plain flush", median(flush)},
                        {"  plain rename (and folder flush)", median(rename)},
                        {"the whole step", median(whole)}};
    for (const Row& r : rows) {
        std::printf("  %-44s %8.1f\n", r.name, r.value);
        std::string name = r.name;
        name.erase(0, name.find_first_not_of(' '));
        figure("step: " + name + " ms", r.value);
    }
}

struct YesDialogs : jr::RunDialogs {
    bool confirm(const std::string&) override { return true; }
    void inform(const std::string&) override {}
};

// Watches a run as the window does, without a window: each report costs what it costs there up
// to the message that carries it.
struct WaitingWatcher : jr::RunWatcher {
    std::atomic<int> reports{0};
    void changed() override { ++reports; }
    bool watch(jr::BackgroundRun& run) override {
        run.wait();
        return true;
    }
};

constexpr int kBatchPictures = 24;

// The floor of a batch on `threads` threads of one process: each takes the next picture from
// one counter and decodes and encodes it in memory, as the run's workers take theirs.
void floorOnThreads(const std::vector<std::vector<uint8_t>>& sources, unsigned threads) {
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next++) < kBatchPictures;)
            tk::bareDecodeEncode(sources[i % sources.size()], kWidthLimit, kHeightLimit);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
}

// Wall time of a batch of 24 camera pictures with a worker a processor, with two and with one,
// each beside its floor: the same pictures decoded and encoded in memory on as many threads of
// one process, measured in the same rounds.
void batchFigure(const std::vector<Sample>& samples, const fs::path& work, int rounds) {
    std::vector<std::vector<uint8_t>> sources;
    for (const auto& s : samples)
        if (s.kind == "12MP baseline")
            sources.push_back(readAll(s.path));
    // The whole batch over a folder of copies, through the door the window uses.
    jr::RunRequest request;
    const fs::path folder = work / "batch";
    fs::create_directories(folder);
    request.folder = folder.string();
    request.widthLimit = kWidthLimit;
    request.heightLimit = kHeightLimit;
    for (int i = 0; i < kBatchPictures; ++i)
        request.names.push_back("b" + std::to_string(i) + ".jpg");
    auto lay = [&] {
        for (int i = 0; i < kBatchPictures; ++i)
            writeAll(folder / request.names[i], sources[i % sources.size()]);
        settle();
    };
    const unsigned cores = jr::usableProcessors();
    YesDialogs dialogs;
    WaitingWatcher watcher, silent;
    struct Line {
        unsigned workers;
        std::vector<double> batch, floor;
    };
    std::vector<Line> lines{{cores, {}, {}}};
    if (cores > 8)
        lines.push_back({8, {}, {}});
    if (cores > 2)
        lines.push_back({2, {}, {}});
    if (cores > 1)
        lines.push_back({1, {}, {}});
    std::vector<double> window;
    for (int round = 0; round < rounds; ++round) {
        for (Line& line : lines) {
            lay();
            jr::RunRequest r = request;
            r.workers = line.workers;
            line.batch.push_back(timed([&] { jr::runBatch(r, dialogs, silent); }) / 1000);
            line.floor.push_back(timed([&] { floorOnThreads(sources, line.workers); }) / 1000);
        }
        lay();
        window.push_back(timed([&] { jr::runBatch(request, dialogs, watcher); }) / 1000);
    }
    std::printf("\nbatch of %d 12MP pictures against its floor on as many threads (median s of "
                "%d; %u processors)\n",
                kBatchPictures, rounds, cores);
    std::printf("  %-30s %8s %8s %7s\n", "", "batch", "floor", "ratio");
    const double one = median(lines.back().batch);
    for (const Line& line : lines) {
        const double b = median(line.batch), f = median(line.floor);
        const std::string name = line.workers == cores
                                     ? "every processor (" + std::to_string(cores) + ")"
                                 : line.workers == 1 ? std::string("one worker")
                                                     : std::to_string(line.workers) + " workers";
        std::printf("  %-30s %8.3f %8.3f %7.3f%s\n", name.c_str(), b, f, b / f,
                    line.workers > 1 ? (b / f <= 1.10 ? "  (<= 1.10: met)" : "  (<= 1.10: MISSED)")
                                     : "");
        const std::string key = line.workers == cores ? "all workers"
                                : line.workers == 1   ? "one worker"
                                                      : std::to_string(line.workers) + " workers";
        figure("batch: " + key + " s", b);
        figure("batch: floor on " +
                   (line.workers == cores ? std::string("every core")
                                          : std::to_string(line.workers) +
                                                (line.workers == 1 ? " thread" : " threads")) +
                   " s",
               f);
        figure("batch: " + key + " / its floor", b / f);
    }
    const double a = median(lines.front().batch), w = median(window);
    std::printf("  speed-up of every processor over one worker: %.2f\n", one / a);
    std::printf(
        "  as the window runs it (own thread, %d reports): %.3f s, %.3f of every processor\n",
        watcher.reports.load() / rounds, w, w / a);
    figure("batch: from the window s", w);
}

// The writer's own time for each picture of a batch, in a folder of copies: the whole safe
// write-back, as the writer took it when it made each temporary file itself, against putting a
// prepared one in place, the rename and its share of the flushes, as it does now; beside it the
// workers' share, the temporary file made and flushed.
void writerFigure(const std::vector<Sample>& samples, const fs::path& work, int rounds) {
    std::vector<uint8_t> source;
    for (const auto& s : samples)
        if (s.kind == "12MP baseline" && source.empty())
            source = readAll(s.path);
    const fs::path folder = work / "writer";
    fs::create_directories(folder);
    const fs::path first = folder / "w0.jpg";
    writeAll(first, source);
    const jr::Bytes data = jr::preparePicture(first.string(), kWidthLimit, kHeightLimit);
    std::vector<std::string> paths;
    for (int i = 0; i < kBatchPictures; ++i)
        paths.push_back((folder / ("w" + std::to_string(i) + ".jpg")).string());
    auto lay = [&] {
        for (const std::string& path : paths)
            writeAll(path, source);
        settle();
    };
    std::vector<double> whole, prepared, putInPlace, closed;
    for (int round = 0; round < rounds; ++round) {
        lay();
        whole.push_back(timed([&] {
                            for (const std::string& path : paths)
                                jr::writeFileSafely(path, data);
                        }) /
                        kBatchPictures);
        lay();
        jr::TemporaryRecord record;
        std::vector<jr::PreparedWrite> ready;
        prepared.push_back(timed([&] {
                               for (const std::string& path : paths)
                                   ready.push_back(jr::prepareWrite(path, data, &record));
                           }) /
                           kBatchPictures);
        std::vector<jr::ReplacedFile> replaced;
        putInPlace.push_back(timed([&] {
                                 jr::PendingFlushes flushes;
                                 for (jr::PreparedWrite& p : ready)
                                     replaced.push_back(p.commit(data, flushes));
                             }) /
                             kBatchPictures);
        closed.push_back(timed([&] { replaced.clear(); }) / kBatchPictures);
    }
    std::printf("\nthe writer's own time a picture (median ms of %d rounds of %d)\n", rounds,
                kBatchPictures);
    std::printf("  %-52s %8.2f\n", "whole write-back on the writer (as it was)", median(whole));
    std::printf("  %-52s %8.2f\n", "a prepared one put in place, its flush shared (now)",
                median(putInPlace));
    std::printf("  %-52s %8.2f\n", "the workers' share: the temporary file made", median(prepared));
    std::printf("  %-52s %8.2f\n", "an idle thread's share: the old file closed", median(closed));
    figure("writer: whole write-back ms", median(whole));
    figure("writer: prepared, put in place ms", median(putInPlace));
    figure("worker: temporary file made ms", median(prepared));
    figure("idle thread: old file closed ms", median(closed));
    fs::remove_all(folder);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--one") {
        try {
            jr::resizePicture(argv[2], kWidthLimit, kHeightLimit);
        } catch (const jr::Exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
        std::cout << peakKilobytesOfSelf() << "\n";
        return 0;
    }
    // bench [--batch LABEL] DATA-FOLDER [ROUNDS] [FIGURES-FILE]: with --batch, the batch
    // figures alone, named after LABEL, appended to the figures file (dev.sh runs them again on
    // two processors; a profiler's run wants them alone too).
    jr::prepareArithmetic();
    // The allocator as every run of the program sets it, for the floor as for the step.
    jr::tuneAllocator();
    const bool batchOnly = argc > 2 && std::string(argv[1]) == "--batch";
    if (batchOnly) {
        gFigurePrefix = std::string(argv[2]) + ": ";
        argv += 2;
        argc -= 2;
    }
    const fs::path dir = argc > 1 ? argv[1] : "build/bench-data";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
    if (argc > 3)
        gFigures = std::fopen(argv[3], batchOnly ? "ab" : "wb");
    const auto samples = prepare(dir);
    const fs::path work = dir / "work";
    fs::create_directories(work);
    if (batchOnly) {
        std::printf("%s", gFigurePrefix.c_str());
        batchFigure(samples, work, rounds);
        writerFigure(samples, work, rounds);
        fs::remove_all(work);
        if (gFigures)
            std::fclose(gFigures);
        return 0;
    }

    std::vector<std::string> kinds;
    for (const auto& s : samples)
        if (std::find(kinds.begin(), kinds.end(), s.kind) == kinds.end())
            kinds.push_back(s.kind);

    // The step is timed in its two parts: the picture made (read, decode, encode), which the
    // floor is the limit of, and its safe write-back with the flushes that make it durable, the
    // price of never losing a picture, on a line of its own.
    std::printf("%-18s %6s %10s %10s %10s %10s %7s\n", "kind", "runs", "step ms", "made ms",
                "write ms", "floor ms", "ratio");
    bool ratioOk = true;
    for (const auto& kind : kinds) {
        std::vector<double> ours, made, written, floor;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& s : samples) {
                if (s.kind != kind)
                    continue;
                const auto bytes = readAll(s.path);
                const fs::path copy = work / s.path.filename();
                writeAll(copy, bytes);
                settle();

                // The floor: decode with the same parameters, encode a picture of the new size.
                jr::TJPEGImage header;
                header.LoadFromData(jr::Bytes(bytes.begin(), bytes.end()), s.path.string());
                const jr::FitResult fit = jr::fitPicture(
                    header.Width(), header.Height(), [] { return kWidthLimit; },
                    [] { return kHeightLimit; });
                auto runFloor = [&] {
                    floor.push_back(
                        timed([&] { tk::bareDecodeEncode(bytes, fit.newWidth, fit.newHeight); }));
                };
                auto runOurs = [&] {
                    jr::Bytes out;
                    const double a = timed([&] {
                        out = jr::preparePicture(copy.string(), kWidthLimit, kHeightLimit);
                    });
                    const double b = timed([&] { jr::writeFileSafely(copy.string(), out); });
                    made.push_back(a);
                    written.push_back(b);
                    ours.push_back(a + b);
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
        const double m = median(made), f = median(floor);
        ratioOk = ratioOk && m / f <= 1.05;
        std::printf("%-18s %6zu %10.1f %10.1f %10.1f %10.1f %7.3f\n", kind.c_str(), ours.size(),
                    median(ours), m, median(written), f, m / f);
        figure(kind + ": step ms", median(ours));
        figure(kind + ": made ms", m);
        figure(kind + ": write-back ms", median(written));
        figure(kind + ": floor ms", f);
        figure(kind + ": made / floor", m / f);
    }

    const auto& huge = samples.back();
    const fs::path copy = work / huge.path.filename();
    writeAll(copy, readAll(huge.path));
    const long peak = peakKilobytesOfStep(argv[0], copy);
    const double fileMb = static_cast<double>(fs::file_size(huge.path)) / (1024.0 * 1024.0);
    const double peakMb = static_cast<double>(peak) / 1024.0;
    std::printf("100MP step: peak resident %.1f MB, file %.1f MB, target <= %.1f MB: %s\n", peakMb,
                fileMb, fileMb + 64, peakMb <= fileMb + 64 ? "met" : "MISSED");
    std::printf("made / floor target <= 1.05: %s\n", ratioOk ? "met" : "MISSED");
    figure("100MP step: peak resident MB", peakMb);
    stepBreakdown(samples, work, 2);
    batchFigure(samples, work, 3);
    writerFigure(samples, work, 5);
    fs::remove_all(work);
    if (gFigures)
        std::fclose(gFigures);
    return 0;
}
