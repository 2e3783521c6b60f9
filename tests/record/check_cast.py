#!/usr/bin/env python3
"""Checks that a file is an asciicast v2 recording of an 80x50 screen whose
output events come at strictly increasing times. Prints the number of events."""
import json
import sys


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main(path, title):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    if lines[-1] != "":
        fail("the last line does not end with a line feed")
    header = json.loads(lines[0])
    expected = {"version": 2, "width": 80, "height": 50, "title": title}
    if header != expected:
        fail(f"header {header!r} is not {expected!r}")
    last = -1.0
    for number, line in enumerate(lines[1:-1], start=2):
        event = json.loads(line)
        if not (isinstance(event, list) and len(event) == 3 and event[1] == "o"
                and isinstance(event[0], (int, float)) and isinstance(event[2], str)):
            fail(f"line {number} is not an output event: {line[:80]}")
        if event[0] <= last:
            fail(f"line {number}: time {event[0]} does not follow {last}")
        last = event[0]
    print(len(lines) - 2)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
