// Preloaded into a child process: makes the start of its Nth thread fail. JR_THREAD_FAIL is
// "N:EAGAIN" (pthread_create refuses, as when the system gives no more threads) or "N:new" with N
// of 2 or more (the first allocation on the starting thread after thread N-1 started, which is
// thread N's start state, throws std::bad_alloc). Each failure that happens is appended to
// JR_FAIL_LOG as "thread:N:action".
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<int> started{0};
std::atomic<bool> armed{false};   // the next allocation of `creator` fails
std::atomic<pthread_t> creator{}; // the thread that starts the others

struct Rule {
    int nth = 0;
    bool refuse = false; // else the allocation before it fails
};

const Rule& rule() {
    static const Rule r = [] {
        Rule out;
        const char* text = std::getenv("JR_THREAD_FAIL");
        char action[16] = {};
        if (text && std::sscanf(text, "%d:%15s", &out.nth, action) == 2)
            out.refuse = std::strcmp(action, "EAGAIN") == 0;
        return out;
    }();
    return r;
}

void logFired(const char* action) {
    const char* log = std::getenv("JR_FAIL_LOG");
    if (!log)
        return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "thread:%d:%s\n", rule().nth, action);
        std::fclose(f);
    }
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
    const int n = ++started;
    const Rule& r = rule();
    if (r.refuse && n == r.nth) {
        logFired("EAGAIN");
        return EAGAIN;
    }
    const int result = real(thread, attr, start, arg);
    // The state of the next thread is allocated on this thread before it is started.
    if (!r.refuse && r.nth > 1 && n == r.nth - 1) {
        creator = pthread_self();
        armed = true;
    }
    return result;
}

void* operator new(std::size_t size) {
    const Rule& r = rule();
    if (!r.refuse && r.nth > 0 && armed && pthread_equal(creator.load(), pthread_self())) {
        armed = false;
        logFired("new");
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
