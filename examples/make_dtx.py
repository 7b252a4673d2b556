#!/usr/bin/env python3
"""Writes the example diagrams as .dtx files (Windows-1251, CR LF), the way the program saves."""
import pathlib


def dtx(scale, end, step, times, signals, timings=(), comments=()):
    """A signal's states are a string, one character per column, or a list of cells, where a
    cell of several characters is a bus value ("A5", "=7")."""
    cols = 3 + len(times) + 1  # name columns, the time columns, the growth column
    rows = 2 + len(signals) + 1
    lines = [";Pulsedex data file", "Common data", scale, end, step, "", "Signals data:",
             f"{rows} {cols}", "".join(f"{t} " for t in times[: cols - 4])]
    values = []
    for row, (name, kind, states) in enumerate(signals, start=2):
        cells = list(states) + [" "] * (cols - 3 - len(states))
        values += [(row, col, c) for col, c in enumerate(cells, start=3) if len(c) > 1]
        lines += [name, kind + " " + "".join(c[:1] or " " for c in cells)]
    lines += ["", "Timings data:", str(len(timings) + 2)]
    for start, ts, stop, te, label in timings:
        lines += [start, stop, f"{ts} {te}", label, ""]
    lines += ["Comments data:", str(len(comments) + 2)]
    for signal, time, text in comments:
        lines += [signal, str(time), text, ""]
    if values:
        lines += ["Values data:", str(len(values))]
        for row, col, text in values:
            lines += [f"{row} {col}", text]
    return ("\r\n".join(lines) + "\r\n").encode("cp1251")


def cells(length, changes):
    """A row of `length` cells, empty but where `changes` ({column index: state}) says."""
    return [changes.get(i, " ") for i in range(length)]


here = pathlib.Path(__file__).parent
ten = list(range(0, 200, 10))

examples = {
    "spi-transfer": dtx("2", "180", "20", ten[:19], [
        ("CS", "S", "10              0 1"),
        ("SCLK", "S", "0 10101010101010 0"),
        ("MOSI", "M", "Z 0 1 0 1 0 1 0 Z "),
        ("MISO", "M", "Z 1 0 0 1 1 0 1 Z "),
    ], timings=[("SCLK", 20, "SCLK", 40, "%t нс")],
       comments=[("MOSI", 90, "байт 0x55")]),
    "sram-read": dtx("2", "160", "20", ten[:17], [
        ("ADDR", "M", "X 0    1    X   "),
        ("CE", "S", "1 0         1   "),
        ("OE", "S", "1   0       1   "),
        ("DATA", "M", "Z    X 0   1 Z  "),
    ], timings=[("ADDR", 20, "DATA", 70, "tAA=%t"), ("OE", 40, "DATA", 70, "tOE=%t")],
       comments=[("DATA", 90, "данные")]),
    "i2c-start-stop": dtx("2", "140", "20", ten[:15], [
        ("SCL", "S", "1  0 1 0 1 0 1 "),
        ("SDA", "S", "1 0 1   0    01"),
    ], timings=[("SDA", 10, "SCL", 30, "tHD;STA")],
       comments=[("SDA", 10, "START"), ("SDA", 140, "STOP")]),
    "bus-x-z": dtx("2", "120", "20", ten[:13], [
        ("EN", "S", "0  1     0   "),
        ("BUS", "M", "Z  X 0 1 X Z "),
        ("RDY", "S", "0    1   0   "),
        ("FIFO", "S", "U S    S  U  "),
    ], timings=[("EN", 20, "BUS", 40, "%t")]),
    # A flash memory's Read ID: the command byte out on MOSI, the manufacturer's byte back on
    # MISO, eight clocks a byte.
    "spi-bytes": dtx("2", "360", "20", list(range(0, 370, 10)), [
        ("CS", "S", cells(36, {0: "1", 1: "0", 35: "1"})),
        ("SCLK", "S", cells(36, {0: "0", **{i: "01"[i % 2] for i in range(3, 35)}})),
        ("MOSI", "M", cells(36, {0: "Z", 2: "9F", 18: "00", 34: "Z"})),
        ("MISO", "M", cells(36, {0: "Z", 18: "EF", 34: "Z"})),
    ], timings=[("MOSI", 20, "MOSI", 180, "байт: %t нс")]),
    # An asynchronous static memory read of two addresses: the data follow each address after
    # the access time.
    "memory-read": dtx("2", "200", "20", list(range(0, 210, 10)), [
        ("ADDR", "M", cells(20, {0: "X", 2: "1F00", 10: "1F01", 18: "X"})),
        ("CE", "S", cells(20, {0: "1", 2: "0", 18: "1"})),
        ("OE", "S", cells(20, {0: "1", 4: "0", 18: "1"})),
        ("DATA", "M", cells(20, {0: "Z", 5: "X", 7: "3A", 11: "X", 15: "C5", 19: "Z"})),
    ], timings=[("ADDR", 20, "DATA", 70, "tAA=%t"), ("ADDR", 100, "DATA", 150, "tAA=%t")]),
}

for name, data in examples.items():
    (here / f"{name}.dtx").write_bytes(data)
