// Preloaded into the game by the crash-kill test: kills the process with SIGKILL right after
// its N-th trace record reaches the trace file (QM_KILL_TRACE=path, QM_KILL_AFTER_RECORD=N), or
// right after its N-th rename (QM_KILL_AFTER_RENAME=N). Every trace record is one write and
// every saved write is traced once it is under way, so stepping N walks the kill across every
// commit and every file replacement of a run.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long Env(const char* name) {
    const char* v = getenv(name);
    return v && *v ? atol(v) : -1;
}

static int IsTrace(int fd) {
    static int traceFd = -1;
    static const char* tracePath;
    if (fd == traceFd) return 1;
    if (traceFd >= 0) return 0;
    if (!tracePath) tracePath = getenv("QM_KILL_TRACE");
    if (!tracePath || fd < 3) return 0;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    if (strcmp(target, tracePath) != 0) return 0;
    traceFd = fd;
    return 1;
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    static long records, killAt = -2;
    if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (killAt == -2) killAt = Env("QM_KILL_AFTER_RECORD");
    ssize_t written = real(fd, data, size);
    if (killAt >= 0 && IsTrace(fd) && ++records == killAt) raise(SIGKILL);
    return written;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    static long renames, killAt = -2;
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (killAt == -2) killAt = Env("QM_KILL_AFTER_RENAME");
    int rc = real(from, to);
    if (killAt >= 0 && ++renames == killAt) raise(SIGKILL);
    return rc;
}
