// Any sequence of screens, terminal sizes and cursors through the terminal renderer, its bytes fed to
// the model terminal of the renderer's tests (testing/model_terminal.h: no automatic wrap, as the
// backend sets it).
//   - The bytes hold only cursor moves inside the terminal (absolute and relative), SGR, clearing,
//     the cursor shown or hidden, and the line-drawing set's switches; no other escape sequence, no
//     other control byte, only well-formed UTF-8 without C1 controls, and in the ASCII form no byte
//     above 0x7f.
//   - After every render the terminal shows every cell of the grid that is in view as its glyph, in
//     its colours, at its place for the layout, and the cursor where the console has it (or hidden);
//     the line-drawing set is switched out.
//   - The same screen rendered again sends nothing.
// Input: one byte for the looks (bits 0-1 the colour mode, bits 2-3 UTF-8 or the ASCII form without
// a line-drawing set, with xterm's or with screen's), then frames: columns, rows, flags (1: invalidate
// first), a count of cell changes and 4 bytes each (index high and low, code, attribute), cursor
// row, column and visibility.

#include "platform/terminal/screen_renderer.h"
#include "testing/model_terminal.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using namespace zigzo;

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const LineDrawing Sets[] = {
        {}, {}, {"", "\x1b(0", "\x1b(B", true, false}, {"\x1b(B\x1b)0", "\x0e", "\x0f", true, true}};
    static constexpr ColourMode Modes[] = {ColourMode::Eight, ColourMode::Sixteen, ColourMode::Direct,
                                           ColourMode::Sixteen};
    const int set = data[0] >> 2 & 3;
    const TerminalLooks looks{Modes[data[0] & 3], set == 0 ? Charset::Utf8 : Charset::Ascii, Sets[set]};
    ScreenRenderer renderer(looks);
    std::optional<testing::ModelTerminal> terminal;
    Grid cells{};
    TerminalSize shownSize{-1, -1};
    size_t at = 1;
    const auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    while (at < size) {
        const TerminalSize terminalSize{next() % 200, next() % 60};
        const std::uint8_t flags = next();
        const int changes = next();
        for (int i = 0; i < changes && at < size; ++i) {
            const int high = next();
            const int index = (high << 8 | next()) % (ScreenRows * ScreenColumns);
            const std::uint8_t code = next();
            const std::uint8_t attribute = next();
            cells[static_cast<size_t>(index)] =
                Cell{code, Attribute{static_cast<std::uint8_t>(attribute & 15),
                                     static_cast<std::uint8_t>(attribute >> 4 & 7), (attribute & 0x80) != 0}};
        }
        const Cursor cursor{next() % 27, next() % 42, (next() & 1) != 0};

        if (terminalSize != shownSize) {
            // What a resize leaves on the screen is the terminal's affair: the backend redraws all.
            terminal.emplace(terminalSize, looks.charset);
            shownSize = terminalSize;
            renderer.invalidate();
        }
        if (flags & 1) renderer.invalidate();
        if (terminalSize.columns == 0 || terminalSize.rows == 0) continue;
        terminal->write(renderer.render(cells, cursor, terminalSize));
        check(terminal->fault().empty());
        check(testing::gridDifference(*terminal, cells, terminalSize, looks).empty());
        check(testing::cursorDifference(*terminal, cells, cursor, terminalSize).empty());
        check(renderer.render(cells, cursor, terminalSize).empty());
    }
    return 0;
}
