#!/usr/bin/env python3
"""Each program's manual page names every option its --help lists, so that the
page cannot fall behind the program.

    manual_pages_check.py SOURCE_DIR PROGRAM=PATH...
"""
import re
import subprocess
import sys


def options(help_text):
    found = set()
    for line in help_text.splitlines():
        # Option lines start with the option (after the indent); text that
        # merely mentions an option further on is not a listing.
        match = re.match(r"\s+((?:-[A-Za-z], )?--[a-z][a-z-]*)", line)
        if match:
            found.update(re.findall(r"--?[A-Za-z][a-z-]*", match.group(1)))
    return found


def main():
    source = sys.argv[1]
    failures = []
    for pair in sys.argv[2:]:
        name, path = pair.split("=", 1)
        shown = subprocess.run([path, "--help"], capture_output=True, text=True, check=True).stdout
        listed = options(shown)
        if not listed:
            failures.append(f"{name}: --help lists no option")
        with open(f"{source}/man/{name}.1.in", encoding="utf-8") as page:
            text = page.read().replace("\\-", "-")
        for option in sorted(listed):
            if not re.search(re.escape(option) + r"(?![a-z-])", text):
                failures.append(f"{name}: {option} is in --help but not in man/{name}.1.in")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
