/* The floor of a game that ticks: it wakes once every 110 ms (a Zigzo tick) and does nothing else.
   bench/compare.sh builds it and measures it beside the games. With --clock it also reads the
   monotonic clock once a wake, as any program that keeps time must (bench/tick_cycles.sh). */
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
    int clock = argc > 1 && strcmp(argv[1], "--clock") == 0;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (poll(&input, 1, 110) > 0) {
            char bytes[64];
            if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) return 0;
        }
        if (clock) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
        }
    }
}
