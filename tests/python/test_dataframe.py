"""The weight column from Python: mixed files in one frame, threads, a local Dask cluster, errors."""
from __future__ import annotations

import ctypes
import math
import os
import re
import signal
import subprocess
import sys
from contextlib import contextmanager
from pathlib import Path

import pytest

import jokrav
import jokrav.dataframe as dataframe

ROOT = jokrav.ROOT

NEUTRINO = "simul: bRelGan 4.2 2026-11-30 08:15:00\ngenvol: 0 500 300 1.4e+08 1000\nend_event:\n"
MUON = "simul: DRUMOS 7.1 2026-11-30 08:15:00\ntime_interval: 100 160\nend_event:\n"
DATA = "DAQ: 250\nend_event:\n"


@contextmanager
def time_limit(seconds: int):
    """Fails the test instead of hanging when the block takes longer than `seconds`."""
    def expire(signum, frame):
        raise TimeoutError(f"more than {seconds} s")

    previous = signal.signal(signal.SIGALRM, expire)
    signal.alarm(seconds)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def header(text: str):
    result = ROOT.JOKRAV.JHead()
    stream = ROOT.std.istringstream(text)
    result.read(stream)
    assert not stream.fail(), text
    return result


def write_events(path: Path, text: str, n: int, seed: int) -> list[list[float]]:
    """An event file of n events whose weight lists take every path of the weighters."""
    writer = ROOT.JOKRAV.JEventFileWriter(str(path))
    writer.setHeader(header(text))
    lists = []
    event = ROOT.Evt()
    for i in range(n):
        x = 1.0 + 0.001 * ((i * 7919 + seed) % 1000)
        w = [[1.0, x], [1.0, x, 3.0 * x], [1.0, x, 3.0 * x, 0.25], [1.0, x, 3.0 * x, 0.0, 7.0 * x], [],
             [x, x, x / 3.0]][(i + seed) % 6]
        event.w.clear()
        for value in w:
            event.w.push_back(value)
        event.id = i
        writer.put(event)
        lists.append(w)
    writer.close()
    return lists


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("weight_frame")
    made = []
    for i, text in enumerate((NEUTRINO, MUON, DATA)):
        path = folder / f"file{i}.root"
        made.append((path, text, write_events(path, text, 2000 + 500 * i, i)))
    return made


def library_weights(text: str, lists: list[list[float]]) -> tuple[list[float], list[int]]:
    """Weights of the events by the weighter that the library selects for the header."""
    weighter = ROOT.JOKRAV.getEventWeighter.select(header(text))
    event = ROOT.Evt()
    weights, status = [], []
    for w in lists:
        event.w.clear()
        for value in w:
            event.w.push_back(value)
        weight = ctypes.c_double(0.0)
        status.append(int(weighter.getWeight(event, weight)))
        weights.append(weight.value)
    return weights, status


def same(a: float, b: float) -> bool:
    return (math.isnan(a) and math.isnan(b)) or a == b


def test_mixed_files_weigh_as_their_weighters(files):
    frame = dataframe.weight_frame([str(path) for path, _, _ in files])
    assert [f["weighter"] for f in frame.files] == ["bRelGan", "DRUMOS", "DAQ"]

    sums = frame.sums()
    arrays = frame.weights()
    for (path, text, lists), file, (weights, status) in zip(files, sums, arrays):
        expected, codes = library_weights(text, lists)
        assert list(status) == codes, path
        assert all(same(a, b) for a, b in zip(weights, expected)), path
        assert file.path == str(path)
        assert file.events == len(lists)
        assert file.weighted == codes.count(0)
        # the exact sum rounded once is what math.fsum gives
        assert file.sum == math.fsum(w for w, s in zip(expected, codes) if s == 0)
        assert sum(file.failures.values()) == file.events - file.weighted
    assert sums[0].failures == {dataframe.REASONS[2]: sum(1 for w in files[0][2] if len(w) < 3)}
    assert sums[2].failures == {}

    totals = frame.totals()
    assert list(totals) == ["bRelGan", "DRUMOS", "DAQ"]
    assert totals["DRUMOS"].sum == sums[1].sum

    # the columns read as any other, here through AsNumpy
    columns = frame.frame.AsNumpy(["weight", "weight_status"])
    assert len(columns["weight"]) == sum(len(lists) for _, _, lists in files)


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="one core: ROOT gives a single processing slot")
def test_threads_give_the_weights_of_one_thread(files):
    paths = [str(path) for path, _, _ in files]
    single = dataframe.weight_frame(paths)
    one = (single.weights(), single.sums())
    ROOT.EnableImplicitMT(4)
    try:
        threaded = dataframe.weight_frame(paths)
        # no more slots than the machine has cores
        assert threaded.frame.GetNSlots() == ROOT.GetThreadPoolSize() > 1
        many = (threaded.weights(), threaded.sums())
    finally:
        ROOT.DisableImplicitMT()
    for (w1, s1), (w2, s2) in zip(one[0], many[0]):
        assert w1.tobytes() == w2.tobytes()
        assert (s1 == s2).all()
    assert one[1] == many[1]


def test_event_file_weights_are_the_frames_on_any_number_of_threads(files, tmp_path):
    """EventFile.weights weighs by the library's compiled loop, through its C interface."""
    big = tmp_path / "big.root"
    write_events(big, NEUTRINO, 3 * 65536 + 7, 3)  # large enough to be cut into ranges on threads
    for path in [str(p) for p, _, _ in files] + [str(big)]:
        (expected, status), = dataframe.weight_frame(path).weights()
        for threads in (None, 1, 0, 3):
            weights, reasons = jokrav.EventFile(path).weights(threads=threads)
            assert weights.tobytes() == expected.tobytes(), (path, threads)
            assert list(reasons) == ["" if s == 0 else dataframe.REASONS[s] for s in status], (path, threads)
    with pytest.raises(ValueError, match="threads: a whole number"):
        jokrav.EventFile(str(big)).weights(threads=-1)
    with pytest.raises(dataframe.WeightError, match="expected powerlaw"):
        jokrav.EventFile(str(big)).weights(flux="powerlaw:x")


def test_errors_name_the_file(files, tmp_path):
    empty = tmp_path / "no_header.root"
    ROOT.TFile.Open(str(empty), "RECREATE").Close()
    with pytest.raises(dataframe.WeightError, match=f"^JEventFileReader: {empty}: no run header"):
        dataframe.weight_frame([str(files[0][0]), str(empty)])
    with pytest.raises(dataframe.WeightError, match="no file matches the pattern"):
        dataframe.weight_frame(str(tmp_path / "*.nothing"))
    with pytest.raises(dataframe.WeightError, match='The flux class "NoSuchFlux" is unknown'):
        dataframe.weight_frame(str(files[0][0]), flux="NoSuchFlux")


def test_distributed_sums_equal_the_sums_of_one_process(files):
    distributed = pytest.importorskip("dask.distributed")
    paths = [str(path) for path, _, _ in files]
    local = dataframe.weight_frame(paths).sums()
    # a flux of the caller's, declared here and on every worker, named by its class
    ROOT.RDF.Distributed.DistributeCppCode("""
        #include "JOKrav/JEvtWeightFactor.hh"
        struct DaskTestFlux : public JLANG::JClonable<JOKRAV::JFlux, DaskTestFlux> {
          double getFactor(const Evt& event) const override { return 1.5 + event.w.size(); }
        };""")
    local_flux = dataframe.weight_frame(paths, flux="DaskTestFlux").sums()
    assert local_flux[0].sum != local[0].sum and local_flux[1].sum == local[1].sum

    # the workers import the package as this process does
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    with time_limit(300):  # two worker processes that compile the columns, on a loaded machine
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                           scheduler_port=0, dashboard_address=None, worker_dashboard_address=None)
        try:
            with distributed.Client(cluster) as client:
                frame = dataframe.weight_frame(paths, executor=client, npartitions=4)
                remote = frame.sums()
                totals = frame.totals()
                remote_flux = dataframe.weight_frame(paths, flux="DaskTestFlux", executor=client).sums()
        finally:
            cluster.close()

    for a, b in zip(local, remote):
        assert (a.path, a.weighter, a.events, a.weighted, a.sum, a.failures) == \
               (b.path, b.weighter, b.events, b.weighted, b.sum, b.failures)
        assert math.isnan(b.minimum) and math.isnan(b.maximum)
    assert totals["bRelGan"].sum == local[0].sum
    assert [(s.sum, s.weighted, s.failures) for s in remote_flux] == [(s.sum, s.weighted, s.failures) for s in local_flux]


def run_tool(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([str(jokrav.tool_path()), "weight", *args], capture_output=True, text=True, timeout=100)


def test_tool_weighs_on_threads_with_the_same_digits(files, tmp_path):
    paths = [str(path) for path, _, _ in files]
    runs = {}
    for threads in ("1", "4", "0"):
        output = tmp_path / f"weights{threads}.root"
        result = run_tool("-j", threads, "-o", str(output), *paths)
        # a file with events that cannot be weighted: status 1, the reason of its first one
        assert result.returncode == 1, result.stderr
        assert "not weighted   " in result.stdout
        assert "(first: no flux set and neither w3 nor w5 " in result.stdout  # the library's one wording
        runs[threads] = (result.stdout, output)
    assert runs["1"][0] == runs["4"][0] == runs["0"][0]

    # the friend tree holds the weights in entry order, as the frame gives them
    expected = [w for weights, _ in dataframe.weight_frame(paths).weights() for w in weights]
    for _, output in runs.values():
        written = list(ROOT.RDataFrame("weights", str(output)).Take["double"]("weight").GetValue())
        assert all(same(a, b) for a, b in zip(written, expected)) and len(written) == len(expected)

    # the sums the tool prints are those of the frame
    printed = [float(value) for value in re.findall(r"^  sum +(\S+)$", runs["4"][0], re.MULTILINE)]
    assert printed == [sums.sum for sums in dataframe.weight_frame(paths).sums()]


@pytest.mark.parametrize("value", ["x", "-1", "", "4097"])
def test_tool_refuses_a_bad_number_of_threads(files, value):
    result = run_tool("-j", value, str(files[0][0]))
    assert result.returncode == 2
    assert "the number of threads is a whole number from 0 (all cores) to 4096" in result.stderr
