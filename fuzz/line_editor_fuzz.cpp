// Any keys into the line editor, then Enter. The first four bytes place the prompt (row 1-24,
// column 1-40, a prompt of 0-47 characters, a colour 0-31); every further byte is a key (a 0 byte and the
// byte after it are a key without a character, such as the Left arrow 0 75).
//
// Checked before every key is read, on the display the console last presented: the cursor is shown
// where the line ends; the cells before it hold the prompt and the line as typed so far (the part
// that scrolled away aside), the line in the current colour; the print area after the cursor and
// row 25 are blank. When Enter is read: the editor returns the first item of the line it should
// hold (at most 255 characters, edited by Backspace, Left and Esc), hides the cursor and reads no
// key after the Enter.

#include "console/console.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "platform/headless.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace zigzo;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr size_t LineLimit = 255;
constexpr std::string_view PromptText = "Please enter your name: Press enter to finish >";

// The line the editor should hold after each key, by the editing rules.
struct LineModel {
    Text line;
    bool ended = false;

    void apply(KeyPress key) {
        if (key.code == 13) {
            ended = true;
        } else if (key.code == 8 || (key.code == 0 && key.scan == scan::Left)) {
            if (!line.empty()) line.pop_back();
        } else if (key.code == 27) {
            line.clear();
        } else if (line.size() < LineLimit) {
            line += static_cast<char>(key.code);
        }
    }
};

class CheckedPlatform : public HeadlessPlatform {
  public:
    CheckedPlatform(std::span<const KeyPress> keys, int startIndex, std::string_view prompt)
        : keys_(keys), startIndex_(startIndex), prompt_(prompt) {}

    void watch(const Console& console, Attribute echo) {
        console_ = &console;
        echo_ = echo;
    }

    std::optional<KeyPress> readKey() override {
        const auto key = HeadlessPlatform::readKey();
        if (key && console_ != nullptr) {
            checkDisplay();
            check(*key == keys_[read_]);
            model_.apply(*key);
            ++read_;
        }
        return key;
    }

    const LineModel& model() const { return model_; }
    size_t keysRead() const { return read_; }

  private:
    void checkDisplay() const {
        const Grid& cells = display();
        check(cells == console_->screen().cells());
        check(displayCursor() == console_->screen().cursor());
        check(displayCursor().visible);
        // A character written at the end of row 24 leaves the cursor waiting for the scroll.
        const int cursorIndex = console_->screen().wrapPending()
                                    ? PrintAreaRows * ScreenColumns
                                    : cellIndex(displayCursor().row, displayCursor().column);
        const size_t lineLength = model_.line.size();
        const Text written = Text(static_cast<size_t>(startIndex_), ' ') + Text(prompt_) + model_.line;
        for (size_t back = 1; back <= written.size() && back <= static_cast<size_t>(cursorIndex); ++back) {
            const Cell& cell = cells[static_cast<size_t>(cursorIndex) - back];
            check(cell.code == static_cast<std::uint8_t>(written[written.size() - back]));
            if (back <= lineLength) check(cell.attribute == echo_);
        }
        for (int at = cursorIndex; at < ScreenRows * ScreenColumns; ++at)
            check(cells[static_cast<size_t>(at)].code == ' ');
    }

    std::span<const KeyPress> keys_;
    int startIndex_;
    std::string_view prompt_;
    const Console* console_ = nullptr;
    Attribute echo_;
    LineModel model_;
    size_t read_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int row = 1 + data[0] % PrintAreaRows;
    const int column = 1 + data[1] % ScreenColumns;
    const std::string_view prompt = PromptText.substr(0, data[2] % (PromptText.size() + 1));
    const int colour = data[3] % 32;

    std::vector<KeyPress> keys;
    for (size_t i = 4; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            const KeyPress key{0, data[++i]};
            // The idle limit's mark is no key of the player's (its own tests cover it).
            if (key != IdleEndKey) keys.push_back(key);
        } else {
            keys.push_back({data[i], 0});
        }
    }
    keys.push_back({13, scan::Enter});

    CheckedPlatform platform(keys, cellIndex(row, column), prompt);
    for (const KeyPress& key : keys)
        platform.press(key);
    Console console(platform);
    console.setTextMode40();
    console.moveCursor(row, column);
    console.setColour(colour);
    platform.watch(console, console.screen().attribute());

    const Text result = console.inputLine(Text(prompt));

    const LineModel& model = platform.model();
    check(model.ended);
    check(model.line.size() <= LineLimit);
    check(result == firstItem(model.line));
    check(platform.keysLeft() == keys.size() - platform.keysRead());
    check(!platform.displayCursor().visible);
    check(platform.display() == console.screen().cells());
    return 0;
}
