"""The header classes from Python: construction, bookkeeping and a ROOT file round trip."""
import os
import sys
import tempfile
import unittest

import ROOT

LIBRARY_DIR = os.environ.get("JOKRAV_LIBRARY_DIR", "")


class HeaderFromPython(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        path = os.path.join(LIBRARY_DIR, "libJOKrav.so") if LIBRARY_DIR else "libJOKrav"
        assert ROOT.gSystem.Load(path) >= 0, "cannot load " + path

    def test_fresh_header(self):
        header = ROOT.JOKRAV.JHead()
        self.assertEqual(header.size(), 1)
        self.assertEqual(str(header.UUID.toString()).count("-"), 4)

    def test_text_and_weighting(self):
        header = ROOT.JOKRAV.JHead()
        text = ROOT.std.istringstream(
            "simul: bRelGan 4.2 2026-11-30 08:15:00\n"
            "genvol: 0 500 300 1.4e+08 1000\n"
            "end_event:\n")
        header.read(text)
        self.assertFalse(text.fail())
        self.assertEqual(header.genvol.numberOfEvents, 1000.0)
        self.assertEqual(str(header.simul[0].program), "bRelGan")

        out = ROOT.std.ostringstream()
        header.write(out)
        self.assertIn("genvol: 0 500 300 1.4e+08 1000\n", str(out.str()))

        # the weighting is not part of the persistence dictionary: its header is declared
        ROOT.gInterpreter.Declare('#include "JOKrav/JEvtWeighter.hh"')
        weighter = ROOT.JOKRAV.getEventWeighter.select(header)
        self.assertEqual(weighter.getName(), "bRelGan")
        self.assertAlmostEqual(weighter.getNormalisation(), 1e-3)

    def test_file_round_trip(self):
        header = ROOT.JOKRAV.JHead()
        header.genvol.numberOfEvents = 123456789.0
        header.cut_nu = ROOT.JOKRAV.cut_nu(100.0, 1e8, -1.0, 1.0)
        header.push()
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "header.root")
            out = ROOT.TFile(path, "RECREATE")
            out.WriteObject(header, "header")
            out.Close()
            infile = ROOT.TFile(path, "READ")
            copy = infile.Get("header")
            self.assertEqual(type(copy).__name__, "JHead")
            self.assertEqual(copy.genvol.numberOfEvents, 123456789.0)
            self.assertEqual(copy.cut_nu.E.getUpperLimit(), 1e8)
            self.assertEqual(copy.size(), 31)
            self.assertEqual(str(copy.UUID.toString()), str(header.UUID.toString()))
            infile.Close()


if __name__ == "__main__":
    sys.exit(unittest.main())
