#!/usr/bin/env python3
"""The README's layout against the source tree: one line per folder, every
folder under src/ named there, and no line naming a src/ folder that has gone.

    readme_layout.py REPOSITORY_ROOT
"""
import os
import re
import sys


def layout_rows(readme):
    """The first cells of the table under the README's "## Layout" heading."""
    rows = []
    inside = False
    for line in readme.splitlines():
        if line.startswith("## "):
            inside = line.strip() == "## Layout"
            continue
        if inside and line.startswith("|") and not re.match(r"^\|[-| ]+\|$", line):
            rows.append(line.split("|")[1].strip())
    return rows[1:]  # the header row


def main(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        rows = layout_rows(f.read())
    faults = []
    if not rows:
        faults.append('no layout table under "## Layout"')
    named = set()
    for cell in rows:
        folder = re.fullmatch(r"`([^`]+)`", cell)
        if not folder:
            faults.append(f"a layout line names not one folder but {cell!r}")
            continue
        named.add(folder.group(1).rstrip("/"))
    src = os.path.join(root, "src")
    present = set()
    for top, dirs, _ in os.walk(src):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for d in dirs:
            present.add(os.path.relpath(os.path.join(top, d), root).replace(os.sep, "/"))
    for folder in sorted(present - named):
        faults.append(f"{folder} is not in the README's layout")
    for folder in sorted(f for f in named - present if f.startswith("src/")):
        faults.append(f"the README's layout names {folder}, which is not there")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
