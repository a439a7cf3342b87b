/* The floor of a game that ticks: it wakes once every 110 ms (a Zigzo tick) and does nothing else.
   bench/compare.sh builds it and measures it beside the games. */
#include <poll.h>
#include <unistd.h>

int main(void) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (poll(&input, 1, 110) > 0) {
            char bytes[64];
            if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0) return 0;
        }
    }
}
