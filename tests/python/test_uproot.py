"""Event files read completely by uproot, a reader that uses no code of this project: the
generic header's every tag and text, and every event's weight lists, value for value."""
from __future__ import annotations

import subprocess
from pathlib import Path

import numpy
import pytest
import uproot

from conftest import header_from_text

# A list long enough for the counter 10 ("physics_10" sorts between "physics_1" and "physics_2").
TEXT = "".join(f"physics: program{i} {i}.0 (process {i})\n" for i in range(12)) + """\
start_run: 77
UUID: 2f0c6e1a-8b3d-4c5e-9f7a-1b2c3d4e5f60
simul: bRelGan 4.2 2026-11-30 08:15:00
genvol: -117.2 539.5 705.7 8.4e+08 123456789
cut_nu: 100 1e+08 -1 1
spectrum: 1.4
flux: 14 atmospheric flux_nu_mu.dat flux_anti_nu_mu.dat
myowntag:   text of a tag the header does not know
end_event:
"""

EVENTS = [([], []), ([1.0], []), ([1.0, 2500.0, 750.0], [0.0] * 20), ([0.1, 1e-300, 5e300, -0.0], [0.25, 0.5]),
          ([float(i) for i in range(40)], [1.0 / 3.0] * 7)]


def library_view(jokrav, path: Path) -> tuple[dict[str, str], list[tuple[list[float], list[float]]], str, str, str]:
    """The generic header and the weight lists of every event, as this library reads them, and
    the key of the header, the tree and the branch of the events it found."""
    reader = jokrav.ROOT.JOKRAV.JEventFileReader(str(path))
    generic = reader.getGenericHeader()
    tags = dict(generic)
    events = [(list(event.w), list(event.w_info)) for event in map(reader.getEvent, range(reader.getEntries()))]
    return tags, events, str(reader.getHeaderKey()), str(reader.getTreeName()), str(reader.getBranchName())


def uproot_view(path: Path, key: str, tree: str, branch: str) -> tuple[dict[str, str], list[tuple[list, list]]]:
    """The same, as uproot reads it."""
    with uproot.open(path) as file:
        stored = file[key]
        tags = dict(stored.member("map<string,string>").items())
        arrays = file[tree].arrays([f"{branch}/w", f"{branch}/w_info"], library="np")
        events = [(list(w), list(info)) for w, info in zip(arrays[f"{branch}/w"], arrays[f"{branch}/w_info"])]
    return tags, events


def test_uproot_reads_a_written_event_file_completely(jokrav, tmp_path: Path) -> None:
    path = tmp_path / "events.root"
    writer = jokrav.ROOT.JOKRAV.JEventFileWriter(str(path))
    writer.setHeader(header_from_text(jokrav, TEXT))
    event = jokrav.ROOT.Evt()
    for w, info in EVENTS:
        event.w.clear()
        event.w_info.clear()
        for value in w:
            event.w.push_back(value)
        for value in info:
            event.w_info.push_back(value)
        writer.put(event)
    writer.close()

    tags, events, key, tree, branch = library_view(jokrav, path)
    assert "physics_10" in tags and tags["myowntag"].strip() == "text of a tag the header does not know"
    assert events == [(w, info) for w, info in EVENTS]
    assert uproot_view(path, key, tree, branch) == (tags, events)


@pytest.mark.parametrize("name", ["brelgan", "vosbir", "pelvaro", "drumos", "tolvan", "daq", "miscellaneous"])
def test_uproot_reads_the_example_event_files_completely(jokrav, event_files, name: str) -> None:
    tags, events, key, tree, branch = library_view(jokrav, event_files[name])
    assert len(tags) > 3 and len(events) > 0
    got_tags, got_events = uproot_view(event_files[name], key, tree, branch)
    assert got_tags == tags
    assert len(got_events) == len(events)
    for got, expected in zip(got_events, events):
        numpy.testing.assert_array_equal(got[0], expected[0])
        numpy.testing.assert_array_equal(got[1], expected[1])


def test_uproot_reads_the_particles_of_events(jokrav, tmp_path: Path) -> None:
    """The particles and the primary of every event are plain split columns that uproot reads."""
    ROOT = jokrav.ROOT
    path = tmp_path / "particles.root"
    writer = ROOT.JOKRAV.JEventFileWriter(str(path))
    writer.setHeader(header_from_text(jokrav, TEXT))
    expected = []
    for i in range(5):
        event = ROOT.Evt()
        event.w.push_back(1.0)
        particles = [(14 if i % 2 else -12, 10.0 ** i, (1.0, 2.0, -3.0 * i), (0.0, 0.6, -0.8), 4.5 * i),
                     (1000260560, 5.5e4, (0.0, 0.0, 0.0), (1.0, 0.0, 0.0), 0.0)][: i % 3]
        for code, energy, pos, direction, time in particles:
            event.particles.push_back(ROOT.Particle(code, energy, ROOT.Vec(*pos), ROOT.Vec(*direction), time))
        event.primary = 0 if particles else -1
        writer.put(event)
        expected.append((particles, event.primary))
    writer.close()

    with uproot.open(path) as file:
        names = ["type", "E", "pos.x", "pos.y", "pos.z", "dir.x", "dir.y", "dir.z", "t"]
        arrays = file["events"].arrays([f"Evt/particles/particles.{n}" for n in names] + ["Evt/primary"], library="np")
    for i, (particles, primary) in enumerate(expected):
        got = [tuple(arrays[f"Evt/particles/particles.{n}"][i][k] for n in names) for k in range(len(particles))]
        assert got == [(c, e, *p, *d, t) for c, e, p, d, t in particles]
        assert len(arrays["Evt/particles/particles.type"][i]) == len(particles)
        assert arrays["Evt/primary"][i] == primary


def test_uproot_reads_the_inputs_a_merged_file_records(jokrav, tmp_path: Path) -> None:
    """The tree Provenance of a merge of merged files: plain split columns that uproot reads, with
    the values the library reads, depth-first."""
    maker = jokrav.tool_path().parent / "make_example_events"
    header = Path(__file__).resolve().parents[2] / "examples" / "headers" / "drumos.txt"
    made = subprocess.run([maker, "--plain", "--runs", "3", tmp_path, header], capture_output=True, text=True, timeout=300)
    assert made.returncode == 0, made.stderr
    for arguments in (["-o", "m1.root", "drumos_1.root", "drumos_2.root"], ["-o", "m2.root", "m1.root", "drumos_3.root"]):
        merged = subprocess.run([jokrav.tool_path(), "merge", *arguments], cwd=tmp_path, capture_output=True, text=True,
                                timeout=300)
        assert merged.returncode == 0 and merged.stderr == "", merged.stderr

    inputs = jokrav.read_provenance(tmp_path / "m2.root")
    assert [(i["name"], i["depth"], i["parent"], i["events"], i["run"]) for i in inputs] == [
        ("m1.root", 0, -1, 24, 4001), ("drumos_1.root", 1, 0, 12, 4001), ("drumos_2.root", 1, 0, 12, 4002),
        ("drumos_3.root", 0, -1, 12, 4003)]
    assert inputs[1]["uuid"] == str(jokrav.read_header(tmp_path / "drumos_1.root").UUID.toString())
    assert jokrav.read_provenance(tmp_path / "drumos_1.root") == []

    members = ["name", "uuid", "fileUUID", "run", "events", "depth", "parent"]
    with uproot.open(tmp_path / "m2.root") as file:
        arrays = file["Provenance"].arrays([f"input/{m}" for m in members], library="np")
    assert [{m: arrays[f"input/{m}"][k] for m in members} for k in range(len(inputs))] == inputs
