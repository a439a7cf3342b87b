# Writes the C++ source of zigzo-window's own copy of the PC font: cmake -DFONT=FILE -DOUT=FILE -P embed_font.cmake
file(READ "${FONT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.new" "// Made from ${FONT} by main/embed_font.cmake as the build ran: do not edit.
#include <cstdint>
#include <span>

namespace zigzo {

static const std::uint8_t fontBytes[${size}] = {
    ${bytes}
};

std::span<const std::uint8_t> embeddedFont() { return fontBytes; }

} // namespace zigzo
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
