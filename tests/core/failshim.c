/* Preloaded into a child process: makes the Nth system call of a kind fail, for files under one
 * folder only. JR_FAIL_DIR names the folder; JR_FAIL_RULES is a comma-separated list of
 * kind:N:action[:worker] (N "*" for every such call; with ":worker", the Nth of those the run's
 * workers, threads named "jr-worker", make), action an errno name (EIO, ENOSPC, ...), "short"
 * (write half of the request) or "kill" (the process is killed by SIGKILL at that call, before it
 * is made); JR_WRITE_CHUNK, if set, makes every write to a file under the folder write at most that
 * many bytes, and JR_WRITE_DELAY_US, if set, makes each such write take that many microseconds
 * more; JR_WRITE_GATE, if set, names a file that holds how many files may be renamed into place
 * under the folder: a write or a rename there by the run's writer thread ("jr-run") waits while
 * that many have been (none while the file is missing; jrRenamedSoFar() tells the count,
 * jrHeldAtGate() whether a write waits there now), so that a test decides when each picture is
 * written; a write held for minutes goes on and says so, so that a test that forgot its gate ends;
 * every rule that fires is appended to the file JR_FAIL_LOG as "kind:N:action". Kinds: open,
 * mkstemp (also an open that makes a new file exclusively, O_CREAT with O_EXCL), write, fsync,
 * fchmod, close, rename, fallocate, ftruncate, and mmap: an anonymous mapping of JR_FAIL_MMAP_MIN
 * bytes or more (16 MiB unless set), wherever it is made. Every call counted is appended to
 * JR_TRACE_LOG, if set, as its kind, a flush of a folder as "fsync-dir", a large mapping as
 * "mmap-worker" (a thread named "jr-worker") or "mmap-writer" (any other), so that a test can check
 * the order of the calls, and every change of the file mode mask as "umask"; every open of a file
 * under the folder is appended to JR_OPEN_LOG, if set, as the file's name, so that a test can tell
 * which pictures were read. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum Kind { OPEN, MKSTEMP, WRITE, FSYNC, FCHMOD, CLOSE, RENAME, FALLOCATE, FTRUNCATE, MMAP, KINDS };
static const char* const kKindNames[KINDS] = {"open",      "mkstemp", "write",  "fsync",
                                              "fchmod",    "close",   "rename", "fallocate",
                                              "ftruncate", "mmap"};

#define MAX_RULES 16
#define MAX_FDS 4096
#define SHORT_WRITE (-1)
#define KILL (-2)

struct Rule {
    int kind, nth, action; /* action: errno value, or SHORT_WRITE */
    int workersOnly;       /* counts the calls of the run's workers alone */
    char text[64];
};

static struct Rule rules[MAX_RULES];
static int ruleCount;
static int calls[KINDS];
static int workerCalls[KINDS];
static unsigned char tracked[MAX_FDS];
static char folder[4096];
static size_t folderLen;
static size_t mmapMin = (size_t)16 << 20;
static size_t writeChunk;
static useconds_t writeDelay;
static char gate[4096];
static int renamed; /* files renamed into place under the folder */
static int held;    /* writes waiting at the gate now */
/* The run calls from several threads: the set-up happens once, and the counters and the table of
 * tracked descriptors are read and written atomically, so that no count is lost. */
static pthread_once_t ready = PTHREAD_ONCE_INIT;

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int errnoNamed(const char* s) {
    static const struct {
        const char* name;
        int value;
    } names[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                 {"EPERM", EPERM}, {"EBUSY", EBUSY},   {"ENOTSUP", ENOTSUP},
                 {"EXDEV", EXDEV}, {"EDQUOT", EDQUOT}, {"ENOMEM", ENOMEM}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(names[i].name, s) == 0)
            return names[i].value;
    if (strcmp(s, "short") == 0)
        return SHORT_WRITE;
    if (strcmp(s, "kill") == 0)
        return KILL;
    return 0;
}

static void readSettings(void) {
    const char* dir = getenv("JR_FAIL_DIR");
    const char* ruleText = getenv("JR_FAIL_RULES");
    const char* min = getenv("JR_FAIL_MMAP_MIN");
    if (min)
        mmapMin = (size_t)strtoull(min, NULL, 10);
    const char* chunk = getenv("JR_WRITE_CHUNK");
    if (chunk)
        writeChunk = (size_t)strtoull(chunk, NULL, 10);
    const char* delay = getenv("JR_WRITE_DELAY_US");
    if (delay)
        writeDelay = (useconds_t)strtoul(delay, NULL, 10);
    const char* gateFile = getenv("JR_WRITE_GATE");
    if (gateFile)
        snprintf(gate, sizeof gate, "%s", gateFile);
    if (!dir || (!ruleText && !gateFile))
        return;
    snprintf(folder, sizeof folder, "%s", dir);
    folderLen = strlen(folder);
    if (!ruleText)
        return;
    char copy[1024];
    snprintf(copy, sizeof copy, "%s", ruleText);
    for (char *save = NULL, *item = strtok_r(copy, ",", &save); item && ruleCount < MAX_RULES;
         item = strtok_r(NULL, ",", &save)) {
        char kind[32], action[32], who[16] = "";
        int nth = 0;
        /* "*" for the count: every such call fails. */
        if (sscanf(item, "%31[^:]:%d:%31[^:]:%15s", kind, &nth, action, who) < 3 &&
            sscanf(item, "%31[^:]:*:%31[^:]:%15s", kind, action, who) < 2)
            continue;
        for (int k = 0; k < KINDS; ++k) {
            if (strcmp(kKindNames[k], kind) == 0 && errnoNamed(action) != 0) {
                struct Rule* r = &rules[ruleCount++];
                r->kind = k;
                r->nth = nth;
                r->action = errnoNamed(action);
                r->workersOnly = strcmp(who, "worker") == 0;
                snprintf(r->text, sizeof r->text, "%s", item);
            }
        }
    }
}

static void setup(void) {
    pthread_once(&ready, readSettings);
}

static int under(const char* path) {
    setup();
    return folderLen && path && strncmp(path, folder, folderLen) == 0 &&
           (path[folderLen] == '/' || path[folderLen] == '\0');
}

static int isTracked(int fd) {
    setup();
    return fd >= 0 && fd < MAX_FDS && __atomic_load_n(&tracked[fd], __ATOMIC_SEQ_CST);
}

static void track(int fd, int on) {
    if (fd >= 0 && fd < MAX_FDS)
        __atomic_store_n(&tracked[fd], (unsigned char)on, __ATOMIC_SEQ_CST);
}

static void appendLine(const char* log, const char* text) {
    int (*realOpen)(const char*, int, ...) = REAL(open);
    ssize_t (*realWrite)(int, const void*, size_t) = REAL(write);
    int (*realClose)(int) = REAL(close);
    const int fd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[80];
    const int n = snprintf(line, sizeof line, "%s\n", text);
    if (realWrite(fd, line, (size_t)n) < 0) {
        /* nothing to be done about a lost log line */
    }
    realClose(fd);
}

/* Counts the call, traced under label; returns the rule that makes it fail, or NULL. */
static const struct Rule* failingAs(int kind, const char* label) {
    const char* trace = getenv("JR_TRACE_LOG");
    if (trace)
        appendLine(trace, label);
    const int n = __atomic_add_fetch(&calls[kind], 1, __ATOMIC_SEQ_CST);
    char name[16] = "";
    prctl(PR_GET_NAME, name);
    const int onWorker = strcmp(name, "jr-worker") == 0;
    const int w = onWorker ? __atomic_add_fetch(&workerCalls[kind], 1, __ATOMIC_SEQ_CST) : 0;
    for (int i = 0; i < ruleCount; ++i) {
        const int nth = rules[i].workersOnly ? (onWorker ? w : -1) : n;
        if (rules[i].kind == kind && (rules[i].nth == nth || (rules[i].nth == 0 && nth >= 0))) {
            const char* log = getenv("JR_FAIL_LOG");
            if (log)
                appendLine(log, rules[i].text);
            if (rules[i].action == KILL)
                raise(SIGKILL);
            return &rules[i];
        }
    }
    return NULL;
}

static const struct Rule* failing(int kind) {
    return failingAs(kind, kKindNames[kind]);
}

static int openMode(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
}

static int openCommon(int dirfd, const char* path, int flags, int mode, int at) {
    if (under(path)) {
        /* A new file made where no file may be yet is a temporary file, as mkstemp makes. */
        const int creates = (flags & O_CREAT) && (flags & O_EXCL);
        const char* opens = getenv("JR_OPEN_LOG");
        const char* name = strrchr(path, '/');
        if (opens && !creates)
            appendLine(opens, name ? name + 1 : path);
        const struct Rule* r = failing(creates ? MKSTEMP : OPEN);
        if (r) {
            errno = r->action == SHORT_WRITE ? EIO : r->action;
            return -1;
        }
    }
    int fd;
    if (at) {
        int (*real)(int, const char*, int, ...) = REAL(openat);
        fd = real(dirfd, path, flags, mode);
    } else {
        int (*real)(const char*, int, ...) = REAL(open);
        fd = real(path, flags, mode);
    }
    if (under(path))
        track(fd, 1);
    return fd;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = openMode(flags, ap);
    va_end(ap);
    return openCommon(AT_FDCWD, path, flags, mode, 0);
}
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = openMode(flags, ap);
    va_end(ap);
    return openCommon(AT_FDCWD, path, flags, mode, 0);
}
int __open_2(const char* path, int flags) {
    return openCommon(AT_FDCWD, path, flags, 0, 0);
}
int __open64_2(const char* path, int flags) {
    return openCommon(AT_FDCWD, path, flags, 0, 0);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = openMode(flags, ap);
    va_end(ap);
    return openCommon(dirfd, path, flags, mode, 1);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int mode = openMode(flags, ap);
    va_end(ap);
    return openCommon(dirfd, path, flags, mode, 1);
}

static int mkstempCommon(char* pattern, int flags, int withFlags) {
    if (under(pattern)) {
        const struct Rule* r = failing(MKSTEMP);
        if (r) {
            errno = r->action == SHORT_WRITE ? EIO : r->action;
            return -1;
        }
    }
    int fd;
    if (withFlags) {
        int (*real)(char*, int) = REAL(mkostemp);
        fd = real(pattern, flags);
    } else {
        int (*real)(char*) = REAL(mkstemp);
        fd = real(pattern);
    }
    if (under(pattern))
        track(fd, 1);
    return fd;
}

int mkstemp(char* pattern) {
    return mkstempCommon(pattern, 0, 0);
}
int mkstemp64(char* pattern) {
    return mkstempCommon(pattern, 0, 0);
}
int mkostemp(char* pattern, int flags) {
    return mkstempCommon(pattern, flags, 1);
}
int mkostemp64(char* pattern, int flags) {
    return mkstempCommon(pattern, flags, 1);
}

/* Waits while the gate lets no more files be renamed into place than have been. */
static void waitAtGate(void) {
    char name[16] = "";
    prctl(PR_GET_NAME, name);
    if (!gate[0] || strcmp(name, "jr-run") != 0)
        return;
    __atomic_add_fetch(&held, 1, __ATOMIC_SEQ_CST);
    for (long waited = 0;; waited += 2) {
        int allowed = 0;
        FILE* f = fopen(gate, "r");
        if (f) {
            if (fscanf(f, "%d", &allowed) != 1)
                allowed = 0;
            fclose(f);
        }
        if (allowed > __atomic_load_n(&renamed, __ATOMIC_SEQ_CST))
            break;
        if (waited > 180000) {
            fprintf(stderr, "failshim: a write held at the gate for 180 s; let go\n");
            break;
        }
        usleep(2000);
    }
    __atomic_sub_fetch(&held, 1, __ATOMIC_SEQ_CST);
}

/* A short write writes half (at least one byte) and reports that much, as a full disk does. */
static ssize_t writeCommon(int fd, const void* buf, size_t count, off_t offset, int positional) {
    size_t n = count;
    if (isTracked(fd)) {
        const struct Rule* r = failing(WRITE);
        if (r && r->action != SHORT_WRITE) {
            errno = r->action;
            return -1;
        }
        if (r && count > 1)
            n = count / 2;
        if (writeChunk && n > writeChunk)
            n = writeChunk;
        if (writeDelay)
            usleep(writeDelay);
        waitAtGate();
    }
    if (positional) {
        ssize_t (*real)(int, const void*, size_t, off_t) = REAL(pwrite);
        return real(fd, buf, n, offset);
    }
    ssize_t (*real)(int, const void*, size_t) = REAL(write);
    return real(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t count) {
    return writeCommon(fd, buf, count, 0, 0);
}
ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    return writeCommon(fd, buf, count, offset, 1);
}
ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    return writeCommon(fd, buf, count, offset, 1);
}

static int failFd(int kind, int fd) {
    if (!isTracked(fd))
        return 0;
    const char* label = kKindNames[kind];
    struct stat st;
    if (kind == FSYNC && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        label = "fsync-dir";
    const struct Rule* r = failingAs(kind, label);
    if (!r)
        return 0;
    errno = r->action == SHORT_WRITE ? EIO : r->action;
    return 1;
}

int fsync(int fd) {
    if (failFd(FSYNC, fd))
        return -1;
    int (*real)(int) = REAL(fsync);
    return real(fd);
}
int fdatasync(int fd) {
    if (failFd(FSYNC, fd))
        return -1;
    int (*real)(int) = REAL(fdatasync);
    return real(fd);
}
int fchmod(int fd, mode_t mode) {
    if (failFd(FCHMOD, fd))
        return -1;
    int (*real)(int, mode_t) = REAL(fchmod);
    return real(fd, mode);
}
int ftruncate(int fd, off_t length) {
    if (failFd(FTRUNCATE, fd))
        return -1;
    int (*real)(int, off_t) = REAL(ftruncate);
    return real(fd, length);
}
int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

/* The descriptor is gone after a failed close too, as on Linux. */
int close(int fd) {
    int (*real)(int) = REAL(close);
    const int fail = failFd(CLOSE, fd);
    const int saved = errno;
    track(fd, 0);
    const int result = real(fd);
    if (fail) {
        errno = saved;
        return -1;
    }
    return result;
}

int posix_fallocate(int fd, off_t offset, off_t len) {
    if (isTracked(fd)) {
        const struct Rule* r = failing(FALLOCATE);
        if (r)
            return r->action == SHORT_WRITE ? EIO : r->action;
    }
    int (*real)(int, off_t, off_t) = REAL(posix_fallocate);
    return real(fd, offset, len);
}
int posix_fallocate64(int fd, off_t offset, off_t len) {
    return posix_fallocate(fd, offset, len);
}
int fallocate(int fd, int mode, off_t offset, off_t len) {
    if (failFd(FALLOCATE, fd))
        return -1;
    int (*real)(int, int, off_t, off_t) = REAL(fallocate);
    return real(fd, mode, offset, len);
}

static int failRename(const char* from, const char* to) {
    if (!under(from) && !under(to))
        return 0;
    const struct Rule* r = failing(RENAME);
    if (!r)
        return 0;
    errno = r->action == SHORT_WRITE ? EIO : r->action;
    return 1;
}

/* For a test with the shim loaded: whether a write waits at the gate now. */
int jrHeldAtGate(void) {
    return __atomic_load_n(&held, __ATOMIC_SEQ_CST) > 0;
}

/* For a test with the shim loaded: how many files have been renamed into place so far. */
int jrRenamedSoFar(void) {
    return __atomic_load_n(&renamed, __ATOMIC_SEQ_CST);
}

static int counted(int result, const char* to) {
    if (result == 0 && under(to))
        __atomic_add_fetch(&renamed, 1, __ATOMIC_SEQ_CST);
    return result;
}

int rename(const char* from, const char* to) {
    if (under(to))
        waitAtGate();
    if (failRename(from, to))
        return -1;
    int (*real)(const char*, const char*) = REAL(rename);
    return counted(real(from, to), to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (under(to))
        waitAtGate();
    if (failRename(from, to))
        return -1;
    int (*real)(int, const char*, int, const char*) = REAL(renameat);
    return counted(real(fromDir, from, toDir, to), to);
}

static void* mapCommon(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    setup();
    if ((flags & MAP_ANONYMOUS) && length >= mmapMin) {
        /* Traced with the thread that maps: a worker that prepares pictures, or the writer. */
        char name[16] = "";
        prctl(PR_GET_NAME, name);
        const struct Rule* r =
            failingAs(MMAP, strcmp(name, "jr-worker") == 0 ? "mmap-worker" : "mmap-writer");
        if (r) {
            errno = ENOMEM;
            return MAP_FAILED;
        }
    }
    void* (*real)(void*, size_t, int, int, int, off_t) = REAL(mmap);
    return real(addr, length, prot, flags, fd, offset);
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    return mapCommon(addr, length, prot, flags, fd, offset);
}
void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    return mapCommon(addr, length, prot, flags, fd, offset);
}

/* The file mode mask is never failed, only traced, wherever it is changed: a change of it
 * holds for every thread of the process at once. */
mode_t umask(mode_t mask) {
    const char* trace = getenv("JR_TRACE_LOG");
    if (trace)
        appendLine(trace, "umask");
    mode_t (*real)(mode_t) = REAL(umask);
    return real(mask);
}
