#!/usr/bin/env python3
"""Checks that the demo command's package list installs everything the demo
build uses: every system header its objects were compiled against, every
library they were linked with, the compiler, CMake, pkg-config and make, and
the files the programs and generators name under /usr/share.

  demo_packages_check.py SOURCE_DIR BUILD_DIR

Run after a build. A file is covered when a Debian package owns it and that
package is in scripts/packages-demo.txt, is a dependency of one there (through
Depends and Pre-Depends, as installed here), or is essential.
"""
import os
import re
import subprocess
import sys
from pathlib import Path

# The folders of the demo, the recorder, tfxconv and the data generators; the
# tests, benchmarks and fuzz targets may use more.
DEMO_FOLDERS = ("src", "tools")
# Programs the build runs, as the configure step found them.
TOOL_ENTRIES = ("CMAKE_CXX_COMPILER", "CMAKE_C_COMPILER", "CMAKE_MAKE_PROGRAM", "PKG_CONFIG_EXECUTABLE",
                "CMAKE_COMMAND", "CMAKE_AR", "CMAKE_RANLIB", "CMAKE_LINKER")


def fail(message):
    print("demo_packages_check: " + message, file=sys.stderr)
    sys.exit(1)


def package_list(path):
    names = set()
    for line in path.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            names.add(line)
    return names


def used_files(source, build):
    """Absolute paths outside the checkout that the demo build read or ran."""
    files = set()
    depfiles = 0
    for folder in DEMO_FOLDERS:
        for depfile in (build / folder).rglob("*.o.d"):
            depfiles += 1
            for token in depfile.read_text().replace("\\\n", " ").split():
                if token.startswith("/"):
                    files.add(os.path.normpath(token))
        for link in (build / folder).rglob("link.txt"):
            for token in link.read_text().split():
                if token.startswith("/") and re.search(r"\.(so|a)(\.[0-9.]+)?$", token):
                    files.add(os.path.normpath(token))
    if depfiles == 0:
        fail(f"no compiled objects under {build}: build the demo first")
    cache = (build / "CMakeCache.txt").read_text()
    for entry in TOOL_ENTRIES:
        match = re.search(rf"^{entry}:[A-Z]+=(/.+)$", cache, re.M)
        if match:
            files.add(match.group(1))
    for folder in DEMO_FOLDERS:
        for code in (source / folder).rglob("*.cpp"):
            files.update(re.findall(r'"(/usr/share/[^"]+)"', code.read_text(errors="replace")))
    inside = (str(source.resolve()) + "/", str(build.resolve()) + "/")
    return {f for f in files if not os.path.realpath(f).startswith(inside) and not f.startswith(inside)}


def owners(paths):
    """Path -> the packages that own it, trying the path, where it leads, and
    its other spelling on a merged /usr."""
    result = {}
    pending = sorted(paths)
    for attempt in range(3):
        candidates = {}
        for path in pending:
            if attempt == 0:
                candidates[path] = path
            elif attempt == 1:
                candidates[path] = os.path.realpath(path)
            else:
                real = os.path.realpath(path)
                candidates[path] = real[4:] if real.startswith("/usr/") else "/usr" + real
        if not candidates:
            break
        query = subprocess.run(["dpkg-query", "-S", *sorted(set(candidates.values()))],
                               capture_output=True, text=True)
        found = {}
        for line in query.stdout.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            names, owned = line.rsplit(": ", 1)
            found[owned] = {n.strip().split(":")[0] for n in names.split(",")}
        for path, candidate in candidates.items():
            if candidate in found:
                result[path] = found[candidate]
        pending = [p for p in pending if p not in result]
    return result, pending


def installed_closure(listed):
    """The listed packages, the essential ones, and all they depend on."""
    query = subprocess.run(["dpkg-query", "-W", "-f",
                            "${Package}\t${db:Status-Abbrev}\t${Essential}\t${Pre-Depends}\t${Depends}\t${Provides}\n"],
                           capture_output=True, text=True, check=True)
    depends = {}
    providers = {}
    essential = set()
    for line in query.stdout.splitlines():
        name, status, is_essential, pre, deps, provides = (line.split("\t") + [""] * 6)[:6]
        if not status.startswith("ii"):
            continue
        depends[name] = [d for d in (pre + "," + deps).split(",") if d.strip()]
        if is_essential == "yes":
            essential.add(name)
        for provided in provides.split(","):
            if provided.strip():
                providers.setdefault(bare(provided), set()).add(name)
    missing = sorted(name for name in listed if name not in depends)
    if missing:
        fail("listed but not installed here: " + " ".join(missing) + " (run scripts/install-deps.sh demo)")

    def satisfy(alternatives):
        for alternative in alternatives.split("|"):
            name = bare(alternative)
            if name in depends:
                return {name}
            if name in providers:
                return providers[name]
        return set()

    closure = set()
    todo = list(listed | essential)
    while todo:
        name = todo.pop()
        if name in closure:
            continue
        closure.add(name)
        for dependency in depends.get(name, []):
            todo.extend(satisfy(dependency) - closure)
    return closure


def bare(relation):
    """'libc6:amd64 (>= 2.34)' -> 'libc6'."""
    return relation.strip().split(" ")[0].split(":")[0]


def main():
    if len(sys.argv) != 3:
        fail("usage: demo_packages_check.py SOURCE_DIR BUILD_DIR")
    source, build = Path(sys.argv[1]), Path(sys.argv[2])
    listed = package_list(source / "scripts" / "packages-demo.txt")
    files = used_files(source, build)
    owned, unowned = owners(files)
    closure = installed_closure(listed)
    problems = [f"{path}: no Debian package owns it" for path in unowned]
    uncovered = {}
    for path, packages in sorted(owned.items()):
        if not packages & closure:
            uncovered.setdefault(" or ".join(sorted(packages)), path)
    problems += [f"{packages} (for {path}) is not in scripts/packages-demo.txt nor pulled in by it"
                 for packages, path in sorted(uncovered.items())]
    for problem in problems:
        print("demo_packages_check: " + problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"{len(files)} files of the demo build, all from the demo list's packages")


if __name__ == "__main__":
    main()
