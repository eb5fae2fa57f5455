"""Writes the event file of another program (foreign_events.C, compiled by ROOT's ACLiC
with its own dictionary into BUILD) as OUT.root.

    python3 make_foreign_events.py BUILD OUT.root
"""
import os
import sys

import ROOT

build, path = sys.argv[1], sys.argv[2]
ROOT.gSystem.SetBuildDir(build, True)
macro = os.path.join(os.path.dirname(os.path.abspath(__file__)), "foreign_events.C")
if not ROOT.gSystem.CompileMacro(macro, "kO-"):
    sys.exit("cannot compile " + macro)
sys.exit(ROOT.foreign_events(path))
