"""The library's load-time objects used from ROOT's interpreter, each in a fresh process.

The interpreter compiles every input line on its own.  An object of a header that has
internal linkage and a constructor that runs at load is built again by every line that
uses it, over the same storage, and destroyed as many times at exit: state set by one line
is gone in the next, and an object that owns memory frees it twice when the process ends.
Each case declares one header, sets or reads its object in one line, reads it back in a
second line, and lets the process end normally.
"""
import concurrent.futures
import os
import subprocess
import sys
import textwrap
import unittest

LIBRARY_DIR = os.environ.get("JOKRAV_LIBRARY_DIR", "")
SOURCE_DIR = os.environ.get("JOKRAV_SOURCE_DIR", "")

CHILD = textwrap.dedent("""
    import sys
    import ROOT
    library, source, header, first, second = sys.argv[1:]
    if ROOT.gSystem.Load(library) < 0:
        sys.exit("cannot load " + library)
    if source:
        ROOT.gInterpreter.AddIncludePath(source)
    if not ROOT.gInterpreter.Declare('#include "%s"' % header):
        sys.exit("cannot declare " + header)
    ROOT.gInterpreter.ProcessLine(first + ";")
    ROOT.gInterpreter.ProcessLine('std::cout << "value: " << (%s) << std::endl;' % second)
""")

# header, first line, expression of the second line, its expected value
CASES = [
    # objects with state: what one line changes, the next line sees
    ("JLang/JColorFacet.hh", 'JLANG::color_facets.erase("ASCII")', "JLANG::color_facets.size()", "1"),
    ("JLang/JColorFacet.hh", "JLANG::color_facets.size()",
     'JLANG::color_facets.at("ELcode")->c_str(JLANG::RED)', "[color=red]"),
    ("JLang/JEndOfLine.hh", "JLANG::end_of_line.blank_lines = 2", "JLANG::end_of_line.blank_lines", "2"),
    ("JLang/JNullStream.hh", "JLANG::null.setstate(std::ios::failbit)", "JLANG::null.fail()", "1"),
    ("JSystem/JDateAndTime.hh", "JSYSTEM::getDateAndTime.set(5)", "JSYSTEM::getDateAndTime.getSeconds()", "5"),
    ("JSystem/JStat.hh", 'JSYSTEM::getFileStatus("/")', "JSYSTEM::getFileStatus.getResult()", "0"),
    # constant tables and vectors: the same value in both lines
    ("JOscProb/JOscillationChannel.hh", "JOSCPROB::getOscChannel[13].parity",
     "JOSCPROB::getOscChannel[13].flavourIn", "14"),
    ("JGeometry3D/JVector3D.hh", "JGEOMETRY3D::JVector3Y_t.getY()", "JGEOMETRY3D::JVector3Y_t.getY()", "1"),
    ("JGeometry3D/JVersor3D.hh", "JGEOMETRY3D::JVersor3Z_t.getZ()", "JGEOMETRY3D::JVersor3Z_t.getZ()", "1"),
    ("JGeometry2D/JVersor2D.hh", "JGEOMETRY2D::JVersor2X_t.getX()", "JGEOMETRY2D::JVersor2X_t.getX()", "1"),
    ("JOKrav/JHeadToolkit.hh", "JOKRAV::get_is_head.size()", "JOKRAV::get_is_head.count(\"DAQ\")", "1"),
    ("JPhysics/JGeaneWater.hh", "JPHYSICS::gWater.size()", "JPHYSICS::gWater.size()", "3"),
    ("JPhysics/JGeaneWater.hh", "JPHYSICS::gRock.getA()", "JPHYSICS::gRock.getA()", "0.636795"),
    # the registry has external linkage: the interpreter uses the library's own
    ("JOKrav/JEvtWeighter.hh", "JOKRAV::getEventWeighter.size()", "JOKRAV::getEventWeighter.size()", "7"),
]


def run(case):
    header, first, second, _ = case
    library = os.path.join(LIBRARY_DIR, "libJOKrav.so") if LIBRARY_DIR else "libJOKrav"
    return subprocess.run([sys.executable, "-W", "ignore", "-c", CHILD, library, SOURCE_DIR, header, first, second],
                          capture_output=True, text=True, timeout=240)


class LoadTimeObjectsInTheInterpreter(unittest.TestCase):
    def test_each_object_keeps_its_state_and_the_process_ends_cleanly(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(len(CASES), os.cpu_count() or 1)) as pool:
            results = list(pool.map(run, CASES))
        for case, result in zip(CASES, results):
            header, first, second, expected = case
            with self.subTest(header=header, first=first):
                message = "stdout:\n%s\nstderr:\n%s" % (result.stdout, result.stderr[-3000:])
                self.assertEqual(result.returncode, 0, message)
                self.assertIn("value: %s\n" % expected, result.stdout, message)
                self.assertNotIn("Break", result.stderr, message)
                self.assertNotIn("corrupted", result.stderr, message)


if __name__ == "__main__":
    unittest.main()
