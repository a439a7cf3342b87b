/* Preloaded into a program that ticks (LD_PRELOAD), it reads the CPU's time-stamp counter as each
   wait (poll, ppoll, epoll_wait, epoll_pwait) is entered and as it returns, and keeps the two with
   the wait's result in the file TICK_CYCLES_LOG names, mapped into memory: no system call of its
   own a tick, and the log can be read while the program runs. A wake's user time is then the
   counter from one wait's return to the next wait's entry. bench/tick_cycles.sh builds it and
   bench/tick_cycles.py reads the log.

   The log: a header (the records written so far, the counter's rate in Hz), then the records. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <x86intrin.h>

enum { CAPACITY = 1 << 16 };

struct record {
    uint64_t enter, leave;
    int64_t result;
};

struct log {
    volatile uint64_t count;
    uint64_t hz;
    struct record records[CAPACITY];
};

static struct log *log_;
static int opened;

static uint64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

/* Opened at the first wait, so a program that only starts another (env) leaves the log alone. */
static void open_log(void) {
    opened = 1;
    const char *path = getenv("TICK_CYCLES_LOG");
    if (!path) return;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    if (ftruncate(fd, sizeof(struct log)) != 0) {
        close(fd);
        return;
    }
    void *map = mmap(NULL, sizeof(struct log), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    log_ = map;
    /* The counter's rate, against the monotonic clock over 20 ms. */
    uint64_t t0 = now_ns(), c0 = __rdtsc();
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, NULL);
    uint64_t t1 = now_ns(), c1 = __rdtsc();
    log_->hz = (uint64_t)((double)(c1 - c0) * 1e9 / (double)(t1 - t0));
}

static uint64_t enter(void) {
    if (!opened) open_log();
    return __rdtsc();
}

static void leave(uint64_t entered, long result) {
    uint64_t left = __rdtsc();
    if (!log_) return;
    uint64_t n = log_->count;
    if (n >= CAPACITY) return;
    log_->records[n] = (struct record){entered, left, result};
    log_->count = n + 1;
}

#define REAL(name) \
    static __typeof__(name) *real; \
    if (!real) real = (__typeof__(name) *)dlsym(RTLD_NEXT, #name)

int poll(struct pollfd *fds, nfds_t n, int timeout) {
    REAL(poll);
    uint64_t t = enter();
    int result = real(fds, n, timeout);
    leave(t, result);
    return result;
}

int ppoll(struct pollfd *fds, nfds_t n, const struct timespec *timeout, const sigset_t *mask) {
    REAL(ppoll);
    uint64_t t = enter();
    int result = real(fds, n, timeout, mask);
    leave(t, result);
    return result;
}

int epoll_wait(int fd, struct epoll_event *events, int most, int timeout) {
    REAL(epoll_wait);
    uint64_t t = enter();
    int result = real(fd, events, most, timeout);
    leave(t, result);
    return result;
}

int epoll_pwait(int fd, struct epoll_event *events, int most, int timeout, const sigset_t *mask) {
    REAL(epoll_pwait);
    uint64_t t = enter();
    int result = real(fd, events, most, timeout, mask);
    leave(t, result);
    return result;
}
