#!/usr/bin/env python3
"""The include check finds exactly the wrong-way includes of a small fixture tree."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

EXPECTED = {
    "engine/core.h:3",             # engine -> game
    "foundation/prefs.h:3",        # foundation -> game
    "session_state/state.h:3",     # session_state -> game
    "game/level.h:4",              # game -> game_features
    "game/level.h:5",              # product -> stand_ins
    "game/level.h:6",              # game -> scenes
    "stand_ins/layer.h:3",         # stand_ins -> game
    "tests/game/support.h:4",      # a game test -> game_features
}

faults = check_includes.check(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture"), known=set())
found = {f.split(": ", 1)[0] for f in faults}
if found != EXPECTED:
    print("missed:", sorted(EXPECTED - found))
    print("wrongly reported:", sorted(found - EXPECTED))
    sys.exit(1)
print("all", len(EXPECTED), "wrong-way includes found")
