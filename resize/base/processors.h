// How many processors the process may run on: the run's worker count.
#pragma once

namespace jr {

// The processors of the process's affinity (a `taskset`, a container's cpuset, a job object's
// limit), not the machine's count; at least one.
unsigned usableProcessors();

} // namespace jr
