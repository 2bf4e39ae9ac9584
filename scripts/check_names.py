#!/usr/bin/env python3
"""Checks the names in the program's own sources against .clang-tidy.

Usage: scripts/check_names.py BUILD_DIR

Runs clang-tidy (readability-identifier-naming only) over every source of
the build's compile_commands.json outside tests/, two at a time, and
reports the names in those sources and the headers beside them. Exits 1
when a name breaks the conventions.

Parsing is what costs (some 3 minutes of a 2-core machine for the whole
tree), so a source whose check passed is not checked again until it, a
project header it includes (as the build's own dependency records list
them), its compile command, the configuration or clang-tidy changes: the
passes are remembered under BUILD_DIR/names-checked/.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

TIDY = "clang-tidy-14"
JOBS = 2


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[2])
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    build = os.path.realpath(sys.argv[1])
    passed = os.path.join(build, "names-checked")
    os.makedirs(passed, exist_ok=True)
    sources = [WithoutPrecompiledHeader(entry) for entry in ProjectSources(root, build)]
    with open(os.path.join(passed, "compile_commands.json"), "w") as commands:
        json.dump(sources, commands)
    folders = sorted({os.path.relpath(entry["file"], root).split(os.sep)[0] for entry in sources})
    headerFilter = "^" + re.escape(root + os.sep) + "(" + "|".join(map(re.escape, folders)) + ")/"
    deps = BuildDependencies(build)
    common = CommonKey(root)

    def Check(entry):
        key = EntryKey(common, entry, deps, root, build)
        if key and os.path.exists(os.path.join(passed, key)):
            return True, ""
        run = subprocess.run([TIDY, "-p", passed, "--quiet", "--header-filter=" + headerFilter, entry["file"]],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if run.returncode == 0 and key:
            open(os.path.join(passed, key), "w").close()
        return run.returncode == 0, run.stdout

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        for ok, output in pool.map(Check, sources):
            if not ok:
                failed += 1
                sys.stdout.write(output)
    if failed:
        print(f"check_names: {failed} of {len(sources)} sources hold names that break .clang-tidy")
        return 1
    print(f"check_names: the names of {len(sources)} sources follow .clang-tidy")
    return 0


# The program's sources: the compile commands of files in the checkout,
# outside tests/ (test names follow GoogleTest's and QTest's macros and
# slot conventions) and outside the build folder (moc's output).
def ProjectSources(root, build):
    with open(os.path.join(build, "compile_commands.json")) as commands:
        entries = json.load(commands)
    def Ours(path):
        return path.startswith(root + os.sep) and not path.startswith((build + os.sep, os.path.join(root, "tests") + os.sep))
    return sorted((e for e in entries if Ours(os.path.realpath(e["file"]))), key=lambda e: e["file"])


# The command without the build's precompiled header: clang cannot read
# GCC's, and each source is then checked to include what it uses.
def WithoutPrecompiledHeader(entry):
    command = re.sub(r" -Winvalid-pch| -include \S*/cmake_pch\.hxx", "", entry["command"])
    return dict(entry, command=command)


# Object file -> the files it was compiled from, as ninja recorded them.
def BuildDependencies(build):
    listing = subprocess.run(["ninja", "-C", build, "-t", "deps"], stdout=subprocess.PIPE, text=True, check=True).stdout
    deps = {}
    current = None
    for line in listing.splitlines():
        if line and not line[0].isspace():
            target, _, state = line.partition(": ")
            current = deps.setdefault(target, []) if state.endswith("(VALID)") else None
        elif line.strip() and current is not None:
            current.append(line.strip())
    return deps


def CommonKey(root):
    digest = hashlib.sha256()
    digest.update(subprocess.run([TIDY, "--version"], stdout=subprocess.PIPE, check=True).stdout)
    with open(os.path.join(root, ".clang-tidy"), "rb") as config:
        digest.update(config.read())
    return digest.hexdigest()


# What the check of one source depends on, or None when the build has no
# record of its dependencies (it is then checked every time).
def EntryKey(common, entry, deps, root, build):
    arguments = shlex.split(entry["command"])
    if "-o" not in arguments:
        return None
    files = deps.get(arguments[arguments.index("-o") + 1])
    if not files:
        return None
    digest = hashlib.sha256()
    digest.update(common.encode())
    digest.update(entry["command"].encode())
    for name in files:
        path = os.path.realpath(os.path.join(build, name))
        if not path.startswith(root + os.sep):
            continue  # system headers hold no names of ours
        digest.update(path.encode())
        try:
            with open(path, "rb") as content:
                digest.update(hashlib.sha256(content.read()).digest())
        except OSError:
            return None
    return digest.hexdigest()


if __name__ == "__main__":
    sys.exit(main())
