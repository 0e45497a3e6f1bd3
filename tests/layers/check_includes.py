#!/usr/bin/env python3
"""Checks that every quoted include of the tree points down the layers.

Layers, lowest first: engine <- publisher_bridge <- game_services <- session_state <- foundation
<- game <- game_features <- scenes <- app. stand_ins sit beside the engine: they include only the
engine, and no product folder includes them; app, tests, tools and benchmarks wire them in.
A test folder tests/<layer>/ may include what its layer may, the stand-ins, the tools and the
test folders of its layer or below. Prints every offending file:line and exits 1.

Usage: check_includes.py [ROOT]   (ROOT defaults to the source tree holding this script)
"""
import os
import re
import sys

ORDER = ["engine", "publisher_bridge", "game_services", "session_state", "foundation", "game",
         "game_features", "scenes", "app"]
STAND_INS = "stand_ins"
TOP = set(ORDER) | {STAND_INS, "tests", "tools", "bench"}
# Known includes that point the wrong way, to be moved: file -> included path.
KNOWN = {
    # tests the session state's event reporter from the bridge's tests
    ("tests/publisher_bridge/session_state_reporter_test.cpp", "session_state/qvp_event_reporter.h"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def allowed_for(folder):
    """The top folders a file under `folder` may include, or None when it is not checked."""
    if folder in ORDER:
        below = set(ORDER[: ORDER.index(folder) + 1])
        if folder == "app":
            below.add(STAND_INS)
        return below
    if folder == STAND_INS:
        return {"engine", STAND_INS}
    return None


def allowed_for_test(layer):
    """What tests/<layer>/ may include: its layer and below, the stand-ins and their tests."""
    base = allowed_for(layer)
    if base is None:
        return None
    allowed = base | {STAND_INS, "tools", "tests/support"}
    allowed |= {"tests/" + f for f in base}
    return allowed


def target_of(include):
    parts = include.split("/")
    if len(parts) < 2 or parts[0] not in TOP:
        return None  # relative to the including file
    if parts[0] == "tests":
        return "tests/" + parts[1]
    return parts[0]


def check(root, known=KNOWN):
    faults = []
    for folder in sorted(TOP):
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
            parts = rel_dir.split("/")
            if parts[0] == "tests":
                if len(parts) < 2:
                    continue
                allowed = allowed_for_test(parts[1])
            else:
                allowed = allowed_for(parts[0])
            if allowed is None:
                continue
            for name in sorted(filenames):
                if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                    continue
                path = os.path.join(dirpath, name)
                rel = rel_dir + "/" + name
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = target_of(m.group(1))
                        if target is None or target in allowed or (rel, m.group(1)) in known:
                            continue
                        where = "tests/" + parts[1] if parts[0] == "tests" else parts[0]
                        faults.append(f'{rel}:{number}: includes "{m.group(1)}", which lies above or beside {where}')
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) point the wrong way")
        return 1
    print("every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
