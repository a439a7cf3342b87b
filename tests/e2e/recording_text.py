"""Recordings of format 3 changed as a forger would change them: a chunk's claim or the header's day,
with the checks made again so that the file still reads (tests/e2e and tests/web)."""
import base64
import pathlib
import zlib

# From format 5 on the first chunk's check covers the shipped tables after the header line.
SHIPPED_TABLES = (pathlib.Path(__file__).resolve().parents[2] / "data" / "ZIGZO4.HST").read_bytes()


def varint_at(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def with_other_claim(text, change=lambda score: score, checked=True, date=None):
    """The recording (format 3 on) with the score its game's chunk claims changed, or the day its header
    names (DATE, "2027-01-05"), and every check made again (a recording that reads, but does not say
    what it plays) or left as it was (a damaged one)."""
    header, rest = text.split("\n", 1)
    if date:
        header = " ".join(header.split(" ")[:3] + [date])
    datas, checks = [], []
    for chunk in (c.strip() for c in rest.split(".")[:-1]):
        data = base64.urlsafe_b64decode(chunk + "=" * (-len(chunk) % 4))
        checks.append(data[-4:])
        data = data[:-4]
        head, at = varint_at(data, 0)
        if datas and head & 3:
            score, end = varint_at(data, at)
            data = data[:at] + varint(change(score)) + data[end:]
        datas.append(data)
    out, before = header + "\n", header.encode() + (SHIPPED_TABLES if int(header.split(" ")[1]) >= 5 else b"")
    for data, old in zip(datas, checks):
        check = zlib.crc32(data, zlib.crc32(before)).to_bytes(4, "little") if checked else old
        out += base64.urlsafe_b64encode(data + check).decode().rstrip("=") + ".\n"
        before = check
    return out
