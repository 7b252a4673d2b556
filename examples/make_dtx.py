#!/usr/bin/env python3
"""Writes the example diagrams as .dtx files (Windows-1251, CR LF), the way the program saves."""
import pathlib


def dtx(scale, end, step, times, signals, timings=(), comments=()):
    cols = 3 + len(times) + 1  # name columns, the time columns, the growth column
    rows = 2 + len(signals) + 1
    lines = [";Pulsedex data file", "Common data", scale, end, step, "", "Signals data:",
             f"{rows} {cols}", "".join(f"{t} " for t in times[: cols - 4])]
    for name, kind, states in signals:
        cells = [c for c in states.ljust(cols - 3)]
        lines += [name, kind + " " + "".join(cells)]
    lines += ["", "Timings data:", str(len(timings) + 2)]
    for start, ts, stop, te, label in timings:
        lines += [start, stop, f"{ts} {te}", label, ""]
    lines += ["Comments data:", str(len(comments) + 2)]
    for signal, time, text in comments:
        lines += [signal, str(time), text, ""]
    return ("\r\n".join(lines) + "\r\n").encode("cp1251")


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
}

for name, data in examples.items():
    (here / f"{name}.dtx").write_bytes(data)
