"""Weights with fluxes against physics: generated productions weighted with the library's flux
models from Python, the C++ frame and the tool, against the analytic rates."""
from __future__ import annotations

import math
import os
import subprocess
import sys
from pathlib import Path

import numpy
import pytest

import jokrav
import jokrav.dataframe as dataframe
from conftest import generate
from jokrav import flux

SOURCE_DIR = Path(os.environ.get("JOKRAV_SOURCE_DIR") or Path(__file__).resolve().parents[2])
VERSION_1 = SOURCE_DIR / "tests" / "fixtures" / "Evt_v1_vosbir.root"

VOLUME = 4.712e8  # m3, set apart from the cylinder's own volume
LAMBDA = 1e9      # m


def production_header(alpha: float, emin: float, emax: float, cmin: float, cmax: float) -> str:
    return (f"start_run: 1\nsimul: VOSBIR 2.3 2026-10-02 11:40:00\ncut_nu: {emin} {emax} {cmin} {cmax}\n"
            f"spectrum: {alpha}\ngenvol: -150 450 600 {VOLUME} 1\ncoord_origin: 0 0 0\ntgen: 3600\nprimary: 14\n"
            "end_event:\n")


def power_integral(phi0: float, gamma: float, emin: float, emax: float) -> float:
    if gamma == 1.0:
        return phi0 * math.log(emax / emin)
    return phi0 * (emax ** (1.0 - gamma) - emin ** (1.0 - gamma)) / (1.0 - gamma)


def analytic_rate(phi0: float, gamma: float, emin: float, emax: float, cmin: float, cmax: float) -> float:
    return VOLUME / LAMBDA * 2.0 * math.pi * (cmax - cmin) * power_integral(phi0, gamma, emin, emax)


@pytest.fixture(scope="module")
def productions(tmp_path_factory):
    folder = tmp_path_factory.mktemp("productions")
    return {
        "alpha2": generate(folder, "alpha2", production_header(2, 10, 1e6, -1, 1), 2000),
        "alpha1": generate(folder, "alpha1", production_header(1, 10, 1e6, -1, 0.2), 2000),
        "alpha2big": generate(folder, "alpha2big", production_header(2, 10, 1e6, -1, 1), 20000, seed=11),
    }


def power_table(path: Path, gamma: float) -> Path:
    """The power law 1e-4 E^-gamma on a grid in cm2 and scaled by E^2, as published tables come."""
    energies = numpy.logspace(0.5, 6.5, 13)
    lines = ["# a power law for the tests", "# area: cm2", "# scale: E^2", "# columns: E 14 -14"]
    for e in map(float, energies):
        value = 1e-4 * e ** -gamma * e ** 2 / 1e4
        lines.append(f"{e!r} {value!r} {value!r}")
    path.write_text("\n".join(lines) + "\n")
    return path


def test_closure_without_variance(productions, tmp_path):
    """With gamma = alpha every event weighs the same, and the sum is the analytic rate."""
    cases = [("alpha2", 2.0, (10, 1e6, -1, 1)), ("alpha1", 1.0, (10, 1e6, -1, 0.2))]
    for name, gamma, ranges in cases:
        expected = analytic_rate(1e-4, gamma, *ranges)
        if name == "alpha2":
            assert expected == pytest.approx(5.9213e-5, rel=1e-4)
        models = [flux.powerlaw(1e-4, gamma), flux.table(str(power_table(tmp_path / f"{name}.txt", gamma))),
                  flux.formula(f"1e-4*pow(E,-{gamma})"), 0.5 * flux.powerlaw(2e-4, gamma, types=[14])]
        for model in models:
            weights, reasons = jokrav.EventFile(productions[name]).weights(flux=model)
            assert not any(reasons), model
            assert math.fsum(weights) == pytest.approx(expected, rel=1e-12), model
            assert numpy.ptp(weights) <= 1e-12 * weights.max(), model


def test_closure_with_variance(productions):
    """With gamma != alpha the sum agrees within three errors, and the energy histogram bin by bin."""
    path = productions["alpha2big"]
    gamma = 2.6
    model = flux.powerlaw(3e-4, gamma)
    frame = dataframe.weight_frame(str(path), flux=model)
    (sums,) = frame.sums()
    expected = analytic_rate(3e-4, gamma, 10, 1e6, -1, 1)
    assert abs(sums.sum - expected) < 3 * sums.error, (sums.sum, expected, sums.error)
    assert 1 < sums.effective < sums.events

    # the weighted energy histogram against the analytic one: a chi2 test at this seed
    weights, _ = jokrav.EventFile(path).weights(flux=model)
    columns = ROOT_columns(path)
    edges = numpy.logspace(1, 6, 11)
    content, _ = numpy.histogram(columns, bins=edges, weights=weights)
    variance, _ = numpy.histogram(columns, bins=edges, weights=weights ** 2)
    analytic = numpy.array([VOLUME / LAMBDA * 4 * math.pi * power_integral(3e-4, gamma, a, b)
                            for a, b in zip(edges[:-1], edges[1:])])
    keep = variance > 0
    chi2 = float(numpy.sum((content[keep] - analytic[keep]) ** 2 / variance[keep]))
    assert chi2 < 2.5 * keep.sum(), chi2


def ROOT_columns(path: Path):
    """The primary energies of a file in entry order."""
    reader = jokrav.ROOT.JOKRAV.JEventFileReader(str(path))
    return numpy.array([reader.getEvent(i).getPrimary().E for i in range(reader.getEntries())])


def test_entries_give_identical_sums(productions, tmp_path):
    """The tool, the C++ frame (through Python), Python's file weights and a Python function
    of NumPy arrays give the same sum for the same files and flux."""
    paths = [str(productions["alpha2"]), str(productions["alpha1"])]
    model = flux.powerlaw(1e-4, 2.3) + flux.formula("2e-5*pow(E,-2)*(1+cosT)")
    frame_sums = [s.sum for s in dataframe.weight_frame(paths, flux=model).sums()]
    spec_sums = [s.sum for s in dataframe.weight_frame(paths, flux=model.spec).sums()]
    file_sums = [math.fsum(numpy.nan_to_num(jokrav.EventFile(p).weights(flux=model).weights)) for p in paths]
    tool = subprocess.run([str(jokrav.tool_path()), "weight", "--tsv", "--flux", model.spec, *paths],
                          capture_output=True, text=True, timeout=300)
    assert tool.returncode == 0, tool.stderr
    rows = [line.split("\t") for line in tool.stdout.splitlines()]
    column = rows[0].index("sum")
    tool_sums = [float(row[column]) for row in rows[1:]]
    assert frame_sums == spec_sums == tool_sums
    assert file_sums == pytest.approx(frame_sums, rel=1e-14)

    def python_flux(energy, cos_theta, code):
        return 1e-4 * energy ** -2.3 + 2e-5 * energy ** -2.0 * (1 + cos_theta)

    function_sums = [math.fsum(jokrav.EventFile(p).weights(flux=python_flux).weights) for p in paths]
    assert function_sums == pytest.approx(frame_sums, rel=1e-12)


def test_events_a_flux_cannot_weigh(productions, tmp_path):
    """No primary (event files of class version 1) and beyond a table: not weighted, with the reason."""
    no_primary = dataframe.REASONS[int(jokrav.ROOT.JOKRAV.JWeightStatus_t.no_primary)]
    outside = dataframe.REASONS[int(jokrav.ROOT.JOKRAV.JWeightStatus_t.outside_flux)]
    for model in (flux.powerlaw(1e-4, 2), lambda e, c, t: 1e-4 * e ** -2):
        weights, reasons = jokrav.EventFile(VERSION_1).weights(flux=model)
        assert numpy.isnan(weights).all() and set(reasons) == {no_primary}
    short = tmp_path / "short.txt"
    short.write_text("# E flux\n100 1e-8\n1e4 1e-12\n")
    weights, reasons = jokrav.EventFile(productions["alpha2"]).weights(flux=flux.table(str(short)))
    energies = ROOT_columns(productions["alpha2"])
    inside = (energies >= 100) & (energies <= 1e4)
    assert set(reasons[~inside]) == {outside} and not any(reasons[inside])
    assert numpy.isnan(weights[~inside]).all()
    # the tool says the same, and exits 1
    tool = subprocess.run([str(jokrav.tool_path()), "weight", "--flux", f"table:{short}", str(productions["alpha2"])],
                          capture_output=True, text=True, timeout=300)
    assert tool.returncode == 1
    assert f"not weighted   {int((~inside).sum())} (first: " in tool.stdout and "outside the flux" in tool.stdout


def test_flux_objects():
    """Flux texts, sums, multiples and restrictions of the Python objects; their values."""
    a = flux.powerlaw(1e-4, 2, types=[14, -14])
    b = 0.5 * flux.formula("1e-4*pow(E,-2.5)")
    both = a + b
    assert flux.parse(both.spec) == both and flux.parse(both.spec).spec == both.spec
    energy = numpy.array([10.0, 100.0, 1e4])
    numpy.testing.assert_allclose(both(energy, 0.3, 14), 1e-4 * energy ** -2 + 0.5e-4 * energy ** -2.5, rtol=1e-14)
    numpy.testing.assert_allclose(both(energy, 0.3, 12), 0.5e-4 * energy ** -2.5, rtol=1e-14)
    assert (both.only([12])(energy, 0.0, 14) == 0).all()
    for bad, text in [(lambda: flux.powerlaw(-1, 2), "powerlaw"), (lambda: flux.parse("cubic:1,2"), "cubic"),
                      (lambda: flux.formula("x*2"), "the variables are E"), (lambda: flux.table("/no/such/table"), "/no/such/table")]:
        with pytest.raises(ValueError, match=text):
            bad()
    assert flux.is_spec("powerlaw:1,2") and not flux.is_spec("MyFluxes::Atmospheric")


def test_distributed_frame_takes_a_flux(productions):
    """A built-in flux travels to the workers by its flux text, a table's content included."""
    distributed = pytest.importorskip("dask.distributed")
    paths = [str(productions["alpha2"]), str(productions["alpha1"])]
    model = flux.powerlaw(1e-4, 2.3) + flux.parse(f"grid:E=1,1e7;flux=1e-6,1e-20")
    local = dataframe.weight_frame(paths, flux=model).sums()
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       scheduler_port=0, dashboard_address=None, worker_dashboard_address=None)
    try:
        with distributed.Client(cluster) as client:
            remote = dataframe.weight_frame(paths, flux=model, executor=client, npartitions=3).sums()
            with pytest.raises(dataframe.WeightError, match="class version 1"):
                dataframe.weight_frame([paths[0], str(VERSION_1)], flux=model, executor=client)
    finally:
        cluster.close()
    assert [(s.sum, s.squares, s.weighted) for s in remote] == [(s.sum, s.squares, s.weighted) for s in local]


def friend_weights(path: Path) -> numpy.ndarray:
    with uproot_open(path) as file:
        return file["weights"]["weight"].array(library="np")


def uproot_open(path: Path):
    import uproot  # noqa: PLC0415
    return uproot.open(path)


def run_tool(*args: str, status: int = 0) -> subprocess.CompletedProcess:
    result = subprocess.run([str(jokrav.tool_path()), *args], capture_output=True, text=True, timeout=600)
    assert result.returncode == status, (result.returncode, result.stdout, result.stderr)
    return result


DRUMOS = ("start_run: 4001\nsimul: DRUMOS 1.5 2026-08-20 06:30:00\ncut_seamuon: 10 1e+06 0 1\n"
          "livetime: {seconds} 60\ntime_interval: 1000 {end}\nend_event:\n")


def test_a_production_weighs_as_its_merged_file(tmp_path):
    """50 files of one production weigh, event by event, as their merge; so do two DRUMOS runs
    of different durations; with --per-file each file is its own estimate, as before."""
    maker = jokrav.tool_path().parent / "make_example_events"
    header = tmp_path / "vosbir.txt"
    header.write_text(production_header(2.0, 10, 1e6, -1, 1))
    result = subprocess.run([str(maker), "--events", "40", "--runs", "50", str(tmp_path / "runs"), str(header)],
                            capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stderr
    runs = sorted(str(p) for p in (tmp_path / "runs").glob("vosbir_*.root"))
    assert len(runs) == 50
    drumos = []
    for i, seconds in enumerate((600, 1800)):
        text = tmp_path / f"drumos{i}.txt"
        text.write_text(DRUMOS.format(seconds=seconds, end=1000 + seconds))
        subprocess.run([str(maker), "--events", "30", "--seed", str(i + 1), str(tmp_path / f"d{i}"), str(text)],
                       check=True, capture_output=True, timeout=300)
        drumos.append(str(tmp_path / f"d{i}" / f"drumos{i}.root"))

    spec = "powerlaw:1e-4,2.4"
    for name, inputs in (("vosbir", runs), ("drumos", drumos)):
        merged = tmp_path / f"{name}.merged.root"
        run_tool("merge", "-o", str(merged), *inputs)
        run_tool("weight", "--flux", spec, "-o", str(tmp_path / f"{name}.merged.w.root"), str(merged))
        printed = run_tool("weight", "--flux", spec, "-o", str(tmp_path / f"{name}.w.root"), *inputs).stdout
        numpy.testing.assert_allclose(friend_weights(tmp_path / f"{name}.w.root"),
                                      friend_weights(tmp_path / f"{name}.merged.w.root"), rtol=1e-12, atol=0)
        assert f"total of production 1 ({'VOSBIR' if name == 'vosbir' else 'DRUMOS'}): {len(inputs)} files" in printed
        (whole,) = dataframe.weight_frame(str(merged), flux=spec).sums()
        production = dataframe.weight_frame(inputs, flux=spec).totals()
        (total,) = production.values()
        assert total.sum == pytest.approx(whole.sum, rel=1e-12) and total.events == whole.events

    # each file its own estimate: the figures of each file weighted alone
    alone = [dataframe.weight_frame(path, flux=spec).sums()[0].sum for path in runs[:3]]
    assert [s.sum for s in dataframe.weight_frame(runs[:3], flux=spec, per_file=True).sums()] == alone
    per_file = run_tool("weight", "--per-file", "--tsv", "--flux", spec, *runs[:3]).stdout.splitlines()
    assert [float(row.split("\t")[4]) for row in per_file[1:]] == alone
    # one input twice is refused, naming both
    copy = tmp_path / "copy.root"
    copy.write_bytes(Path(runs[0]).read_bytes())
    refused = run_tool("weight", runs[0], str(copy), status=1)
    assert "one input twice" in refused.stderr and runs[0] in refused.stderr and str(copy) in refused.stderr


def combination_header(alpha, emin, emax, cmin, cmax, zmin=-150.0, zmax=450.0, r=600.0, primary=True) -> str:
    volume = math.pi * r * r * (zmax - zmin)  # the cylinder's own, so that nested cylinders combine
    return (f"start_run: 1\nsimul: VOSBIR 2.3 2026-10-02 11:40:00\ncut_nu: {emin} {emax} {cmin} {cmax}\n"
            f"spectrum: {alpha}\ngenvol: {zmin} {zmax} {r} {volume!r} 1\ncoord_origin: 0 0 0\ntgen: 3600\n"
            + ("primary: 14\n" if primary else "") + "end_event:\n")


def test_combined_productions_give_the_analytic_rate(tmp_path):
    """Productions of other spectral indices, energy ranges, cosT ranges and volumes, combined
    through their generation densities, weigh as one sample of the union of their ranges."""
    gamma, phi0 = 2.2, 1e-4
    spec = f"powerlaw:{phi0},{gamma}"
    volume = math.pi * 600.0 ** 2 * 600.0
    cases = [  # two productions, and the ranges of their union: E, cosT
        ("indices", [(2.0, 10, 1e6, -1, 1, {}), (1.4, 10, 1e6, -1, 1, {})], (10, 1e6), (-1, 1)),
        ("energies", [(2.0, 1, 1e3, -1, 1, {}), (1.0, 1e2, 1e5, -1, 1, {})], (1, 1e5), (-1, 1)),
        ("directions", [(2.0, 10, 1e6, -1, 0.2, {}), (2.0, 10, 1e6, -0.5, 1, {})], (10, 1e6), (-1, 1)),
        ("volumes", [(2.0, 10, 1e6, -1, 1, {}), (2.0, 10, 1e6, -1, 1, dict(zmin=0.0, zmax=300.0, r=300.0))],
         (10, 1e6), (-1, 1)),
    ]
    for name, settings, (emin, emax), (cmin, cmax) in cases:
        paths = []
        for k, (alpha, e1, e2, c1, c2, cylinder) in enumerate(settings):
            paths.append(str(generate(tmp_path / name, f"p{k}", combination_header(alpha, e1, e2, c1, c2, **cylinder),
                                      6000, seed=17 + k)))
        frame = dataframe.weight_frame(paths, flux=spec, combine=True)
        assert [f["combination"] for f in frame.files] == [0, 0]
        totals = frame.totals()
        combined = sum(t.sum for t in totals.values())
        errors = math.sqrt(sum(t.error ** 2 for t in totals.values()))
        expected = volume / LAMBDA * 2 * math.pi * (cmax - cmin) * power_integral(phi0, gamma, emin, emax)
        assert abs(combined - expected) < 3 * errors, (name, combined, expected, errors)
        # without combining, each production is an estimate of the rate over its own ranges
        apart = dataframe.weight_frame(paths, flux=spec).totals()
        assert len(apart) == 2
        if name == "indices":
            assert sum(t.sum for t in apart.values()) == pytest.approx(2 * expected, rel=0.1)
            # the weight of a few events by hand: w_i N_i g_i / sum_j N_j g_j
            weights = [w for w, _ in frame.weights()]
            own = [w for w, _ in dataframe.weight_frame(paths, flux=spec).weights()]
            for i in range(2):
                reader = jokrav.ROOT.JOKRAV.JEventFileReader(paths[i])
                for entry in range(5):
                    energy = reader.getEvent(entry).getPrimary().E
                    g = [(1 - a) * energy ** -a / (1e6 ** (1 - a) - 10 ** (1 - a)) for a in (2.0, 1.4)]
                    assert weights[i][entry] == pytest.approx(own[i][entry] * g[i] / (g[0] + g[1]), rel=1e-12)


def test_combinations_that_are_refused(tmp_path):
    first = str(generate(tmp_path, "a", combination_header(2.0, 10, 1e6, -1, 1), 50))
    second = str(generate(tmp_path, "b", combination_header(1.5, 10, 1e6, -1, 1), 50, seed=3))
    unnamed = str(generate(tmp_path, "c", combination_header(1.5, 10, 1e5, -1, 1, primary=False), 50, seed=4))
    result = run_tool("weight", "--combine", first, second, status=1)
    assert "cannot be combined without a flux" in result.stderr and first in result.stderr, result.stderr
    result = run_tool("weight", "--combine", "--flux", "powerlaw:1e-4,2", first, unnamed, status=1)
    assert "names no primary" in result.stderr, result.stderr
    with pytest.raises(dataframe.WeightError, match="without a flux"):
        dataframe.weight_frame([first, second], combine=True)
