// Collecting what a forked child printed and how it ended, for the benchmark and the sweep.
#pragma once

#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    std::string output;
    int status = 0; // as waitpid reports it
};

// Reads the child's end of the pipe until it closes, then waits for the child.
inline ChildResult collectChild(pid_t child, int readFd) {
    ChildResult result;
    char buf[512];
    ssize_t n;
    while ((n = read(readFd, buf, sizeof buf)) > 0)
        result.output.append(buf, static_cast<std::size_t>(n));
    close(readFd);
    waitpid(child, &result.status, 0);
    return result;
}
