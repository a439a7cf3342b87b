"""The game's screen read back from the page's canvas: every cell's pixels compared with the PC
font's glyphs, so the text and the colours a player sees come back as 25 rows of 40 characters.

The page reduces the canvas to one record a cell (its colours and, from every second pixel, the
glyph's 16 rows of 8 bits); a cell's pixels must be two wide, in at most two palette colours, and
its bitmap must be a glyph of the font, or the cell reads as "\ufffd".
"""
import base64
import gzip
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
FONT_PATH = "/usr/share/consolefonts/default8x16.psf.gz"
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
UNREADABLE = "\ufffd"

# One record of 37 bytes a cell, row by row: background RGB, foreground RGB (the background's again
# when the cell shows no glyph pixel; black backgrounds are assumed, as the game never sets another), a flag byte (1: a pixel pair differs, or a third colour), and
# 16 glyph rows of 8 bits, bit 7 the leftmost font pixel.
# The record of the cell whose top left pixel is pixels[first] (rows 640 pixels long), written into
# out from `at`: a function's text, for the scripts that read the screen (here, and the benchmark's
# bot in bench/web_bench.py).
CELL_RECORD = """function cellRecord(pixels, first, out, at) {
  const Black = 0xff000000;  // R, G, B, A in memory: A in the top byte
  const put = (at, value) => { out[at] = value & 255; out[at + 1] = (value >> 8) & 255; out[at + 2] = (value >> 16) & 255; };
  // The game keeps every background black; a cell without black is a glyph on another
  // background, unless it is all one colour (the full block).
  let one = pixels[first], other = -1, ones = 0, black = false, odd = 0;
  for (let y = 0; y < 16; y++) for (let x = 0; x < 16; x++) {
    const p = pixels[first + y * 640 + x];
    if (p === Black) black = true;
    if (p === one) ones++; else if (other < 0) other = p; else if (p !== other) odd = 1;
  }
  const back = black || other < 0 ? Black : (ones >= 128 ? one : other);
  let fore = -1;
  for (let y = 0; y < 16; y++) {
    let bits = 0;
    for (let x = 0; x < 8; x++) {
      const a = pixels[first + y * 640 + 2 * x], b = pixels[first + y * 640 + 2 * x + 1];
      if (a !== b) odd = 1;
      if (a !== back) {
        bits |= 128 >> x;
        if (fore < 0) fore = a; else if (fore !== a) odd = 1;
      }
    }
    out[at + 7 + y] = bits;
  }
  if (fore < 0) fore = back;
  put(at, back); put(at + 3, fore); out[at + 6] = odd;
}"""

READ_CELLS = """(() => {
  """ + CELL_RECORD + """
  const canvas = document.getElementById("screen");
  const pixels = new Uint32Array(canvas.getContext("2d").getImageData(0, 0, 640, 400).data.buffer);
  const out = new Uint8Array(1000 * 37);
  for (let cell = 0; cell < 1000; cell++)
    cellRecord(pixels, Math.floor(cell / 40) * 16 * 640 + (cell % 40) * 16, out, cell * 37);
  let text = "";
  for (let i = 0; i < out.length; i += 8192) text += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
  return btoa(text);
})()"""


def cp437_table():
    """Code page 437 as Unicode, from the game's own table (console/cp437.cpp)."""
    source = (ROOT / "console" / "cp437.cpp").read_text()
    return [chr(int(h, 16)) for h in re.findall(r"U'\\x([0-9A-F]{4})'", source)][:256]


def load_font(path=FONT_PATH):
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise ValueError(f"{path} is not a PSF1 font")
    height = data[3]
    return [data[4 + code * height: 4 + (code + 1) * height] for code in range(256)]


class ScreenReader:
    def __init__(self):
        self.font = load_font()
        self.glyphs = cp437_table()
        self.code_of = {}
        # Where two codes share a bitmap (the blanks 0, 32 and 255), the printable ASCII one reads.
        for code in list(range(32, 127)) + list(range(0, 32)) + list(range(127, 256)):
            self.code_of.setdefault(bytes(self.font[code]), code)

    def cells(self, page):
        """[(code or None, foreground, background)] for the 1000 cells; colours as palette numbers
        (None for a colour outside the palette); code None where the pixels are no glyph of the font."""
        return self.cells_of(base64.b64decode(page.evaluate(READ_CELLS)))

    def cells_of(self, raw):
        """The cells of records of 37 bytes, as cells() gives them."""
        cells = []
        for at in range(0, len(raw), 37):
            back = int.from_bytes(raw[at:at + 3], "big")  # the page wrote R, G, B
            fore = int.from_bytes(raw[at + 3:at + 6], "big")
            odd = raw[at + 6]
            code = None if odd else self.code_of.get(bytes(raw[at + 7:at + 23]))
            cells.append((code, PALETTE.index(fore) if fore in PALETTE else None,
                          PALETTE.index(back) if back in PALETTE else None))
        return cells

    def rows(self, page, cells=None):
        """The screen as 25 strings of 40 characters (trailing blanks kept)."""
        cells = cells if cells is not None else self.cells(page)
        text = "".join(UNREADABLE if code is None or fore is None else
                       (" " if code in (0, 32, 255) else self.glyphs[code]) for code, fore, _ in cells)
        return [text[r * 40:(r + 1) * 40] for r in range(25)]


def decode_png(data):
    """The pixels of a PNG of 8-bit RGB or RGBA (as Chromium's screenshots are): (width, height,
    rows of (r, g, b) tuples)."""
    import struct
    import zlib
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "a PNG"
    at, idat, width = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), f"8-bit RGB or RGBA, not {depth} bits of type {colour}"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], bytearray(line[1:])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def shown_screen(page):
    """The screen as the page shows it, in device pixels: its screenshot's (width, height, rows)."""
    rect = page.evaluate("(r => [r.left, r.top, r.width, r.height])(document.getElementById('screen')"
                         ".getBoundingClientRect())")
    left, top, width, height = rect
    shot = page.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False,
                                                "clip": {"x": left, "y": top, "width": width, "height": height,
                                                         "scale": 1}})
    return decode_png(base64.b64decode(shot["data"]))
