// The pipeline of a batch run: workers that prepare later pictures, each to its temporary file
// beside it, while the run's own thread puts earlier ones in their pictures' places, in list
// order, within the memory the machine has free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jr::pipeline {

// One chosen picture of a run, in list order.
struct Picture {
    std::string name; // as the list shows it
    std::string path;
    std::ptrdiff_t after = -1; // an earlier picture on the same file, to be written first
};

// Told, before picture k, that the k before it are written; false asks the run to stop there.
using Between = std::function<bool(std::size_t k)>;

// Writes the pictures in list order, each prepared by a worker (up to `workers` threads beside
// the writer; one is the writer alone) or by the writer; false when a stop ended the run first.
// The first error in list order is raised as it was, with nothing after it written.
bool writePictures(const std::vector<Picture>& pictures, int32_t widthLimit, int32_t heightLimit,
                   unsigned workers, const Between& between);

// Names the calling thread, as a debugger, top and the tests' tracing show it.
void nameThisThread(const char* name);

} // namespace jr::pipeline
