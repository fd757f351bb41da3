#!/usr/bin/env python3
"""Checks, in a Windows build's compile commands, that the precompiled system headers of the
Windows-facing library files reach those files and no other: a portable file that saw windows.h
would still compile, its names quietly renamed by the header's macros.
    windows_headers_test.py BUILD_DIR
Fails when a compilation with a precompiled header that includes <windows.h> holds a source not
named *_win.cpp or *_win_test.cpp (a unity file counts for the sources it includes), or when no
Windows-facing library file of corvina_seq_win is compiled with it."""
import json
import os
import re
import shlex
import sys


def forced_includes(command):
    words = shlex.split(command)
    return [words[i + 1] for i, w in enumerate(words[:-1]) if w == "-include"]


def includes_windows_h(header):
    try:
        with open(header, encoding="utf-8", errors="replace") as f:
            return re.search(r"#\s*include\s*<windows\.h>", f.read()) is not None
    except OSError:
        return False


def sources_of(entry):
    path = entry["file"]
    if not os.path.isabs(path):
        path = os.path.join(entry["directory"], path)
    if not re.search(r"/Unity/unity_[^/]*\.(cxx|c)$", path):
        return [path]
    with open(path, encoding="utf-8", errors="replace") as f:
        return re.findall(r'#include\s+"([^"]+)"', f.read())


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    wrong = []
    win_library_units = 0
    for entry in entries:
        command = entry.get("command") or " ".join(shlex.quote(a) for a in entry["arguments"])
        if not any(includes_windows_h(h) for h in forced_includes(command)):
            continue
        if re.search(r"/cmake_pch\.[^/]*$", entry["file"]):
            continue  # the precompilation of the header itself
        if "/corvina_seq_win.dir/" in command:
            win_library_units += 1
        for source in sources_of(entry):
            if not re.search(r"_win(_test)?\.(cpp|c)$", source):
                wrong.append(source)
    for source in sorted(set(wrong)):
        print(f"FAIL: {source} is compiled with the precompiled windows.h")
    if win_library_units == 0:
        print("FAIL: no Windows-facing library file is compiled with the precompiled windows.h")
    if wrong or win_library_units == 0:
        return 1
    print(f"{win_library_units} compilations of Windows-facing library files use the precompiled "
          f"windows.h; no other file does")
    return 0


if __name__ == "__main__":
    sys.exit(main())
