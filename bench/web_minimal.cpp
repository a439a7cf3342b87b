// For scale in bench/web_bench.sh: the smallest Emscripten page that draws, built with the game's
// compiler and flags: one rectangle on a canvas, and the time it was drawn.
#include <emscripten.h>

EM_JS(void, minimal_draw, (), {
    var canvas = document.getElementById("screen");
    var context = canvas.getContext("2d");
    context.fillStyle = "#0a0";
    context.fillRect(8, 8, 64, 32);
    window.firstFrameMs = performance.now();
});

int main() {
    minimal_draw();
    return 0;
}
