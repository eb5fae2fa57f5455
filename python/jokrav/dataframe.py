"""Weights of many event files on a data frame: all cores of one machine, or a Dask cluster.

One call gives ROOT's data frame over the files with the columns ``weight`` (NaN where an
event cannot be weighted) and ``weight_status`` (0 when weighted, otherwise the reason, see
:data:`REASONS`)::

    import ROOT
    import jokrav.dataframe

    ROOT.EnableImplicitMT()                                   # all cores of this machine
    frame = jokrav.dataframe.weight_frame(["a.root", "b.root", "@more.txt"])
    histogram = frame.frame.Histo1D(("w", "weights", 100, 0, 1e-3), "weight")
    for file in frame.sums():                                 # the same event loop
        print(file.path, file.weighter, file.events, file.sum, file.failures)

On a Dask cluster (``pip install jokrav[dask]``) the same call takes the Dask client as
``executor``; the library is set up on every worker by ROOT's distributed data frame before it
runs anything there::

    from dask.distributed import Client
    frame = jokrav.dataframe.weight_frame(files, executor=Client("tcp://scheduler:8786"))

Every header is read and checked before the call returns: a file without a header, whose
header no weighter accepts, or without its event tree raises :class:`WeightError` naming the
file.  The work is done by the C++ library (``JDATAFRAME::JWeightColumn``); the columns are C++
expressions that call it, so that a distributed frame can record them by name.  Sums are exact
and rounded once: one thread, many threads and a cluster give the same digits.
"""
from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass, field
from typing import Any, Sequence

from . import ROOT, library_dir

__all__ = ["REASONS", "THREADS_FROM", "WeightError", "WeightFrame", "WeightSums", "weight_frame", "setup_workers"]


def _load() -> None:
    path = library_dir() / "libJOKravDataFrame.so"
    if ROOT.gSystem.Load(str(path)) < 0:
        raise ImportError(f"jokrav: cannot load {path}")


_load()

#: Reason of each weight status, by its number (0: the event is weighted).
REASONS: tuple[str, ...] = tuple(
    str(ROOT.JOKRAV.getReason(ROOT.JOKRAV.JWeightStatus_t(i))) for i in range(ROOT.JOKRAV.NUMBER_OF_WEIGHT_STATUS))


class WeightError(ValueError):
    """A file or an option that stops the weighting before any event is read."""


@dataclass(frozen=True)
class WeightSums:
    """Counts and sums of the weights of one file, or of all files of one weighter."""

    path: str                 #: the file ("" for a total)
    weighter: str             #: name of the weighter
    events: int               #: number of events
    weighted: int             #: number of events with a weight
    sum: float                #: exact sum of the weights, rounded once
    squares: float            #: exact sum of the squared weights, rounded once (the variance of the sum)
    error: float              #: statistical error of the sum, sqrt(squares)
    effective: float          #: effective number of events, sum**2 / squares (0 when no weight is other than 0)
    minimum: float            #: smallest weight (NaN from a distributed frame)
    maximum: float            #: largest weight (NaN from a distributed frame)
    failures: dict[str, int] = field(default_factory=dict)  #: events without a weight, per reason

    @classmethod
    def _of(cls, path: str, weighter: str, sums: Any) -> "WeightSums":
        status = [int(sums.status[i]) for i in range(len(REASONS))]
        return cls(path=path, weighter=weighter, events=int(sums.events), weighted=status[0],
                   sum=float(sums.getSum()), squares=float(sums.getSquares()), error=float(sums.getError()),
                   effective=float(sums.getEffective()), minimum=float(sums.minimum), maximum=float(sums.maximum),
                   failures={REASONS[i]: n for i, n in enumerate(status) if i != 0 and n != 0})


class WeightFrame:
    """A data frame over event files with the weight columns, and what was read of the files."""

    def __init__(self, frame: Any, files: Any, distributed: bool, source: Any = None) -> None:
        self._files = files
        self._distributed = distributed
        self._source = source  # the frame that `frame` was made from, kept alive with it
        self._sums: Any = None
        #: the data frame (ROOT's RDataFrame node, or a distributed one) with the weight columns
        self.frame = frame
        #: per file: path, tree, branch, weighter, normalisation (its production's), entries, whether its
        #: events hold particles, whether its weighter takes a flux, production, own_normalisation,
        #: combination, notes (its header text agrees with an earlier file's that is not the same input)
        self.files: list[dict[str, Any]] = [
            {"path": str(f.path), "tree": str(f.tree), "branch": str(f.branch), "weighter": str(f.weighter),
             "normalisation": float(f.normalisation), "entries": int(f.entries), "particles": bool(f.particles),
             "takes_flux": bool(f.takesFlux), "production": int(f.production),
             "own_normalisation": float(f.ownNormalisation), "combination": int(f.combination),
             "notes": [str(note) for note in f.notes]} for f in files]

    def _get_sums(self) -> Any:
        if self._sums is not None:
            return self._sums
        n = len(self.files)
        column = ROOT.JDATAFRAME.JWeightColumn
        if not self._distributed:
            self._sums = column.bookSums(ROOT.RDF.AsRNode(self.frame), n).GetValue()
            return self._sums
        # Partial results of a distributed frame are merged as ROOT's own results only; the
        # weights' integer digits go into histogram bins, whose sums of integers are exact.
        name = "JDATAFRAME::JWeightColumn"
        frame = (self.frame
                 .Define("jokrav_digit_bins", f"{name}::getChunkBins(jokrav_result, jokrav_file)")
                 .Define("jokrav_digits", f"{name}::getChunkValues(jokrav_result)")
                 .Define("jokrav_square", f"{name}::getSquare(jokrav_result)")
                 .Define("jokrav_square_bins", f"{name}::getChunkBins(jokrav_square, jokrav_file)")
                 .Define("jokrav_square_digits", f"{name}::getChunkValues(jokrav_square)")
                 .Define("jokrav_status_bin", f"{name}::getStatusBin(jokrav_result, jokrav_file)"))
        nd = n * int(column.NUMBER_OF_DIGITS)
        ns = n * int(ROOT.JOKRAV.NUMBER_OF_WEIGHT_STATUS)
        digits = frame.Histo1D(("jokrav_digit_sums", "", nd, 0.0, float(nd)), "jokrav_digit_bins", "jokrav_digits")
        squares = frame.Histo1D(("jokrav_square_sums", "", nd, 0.0, float(nd)), "jokrav_square_bins",
                                "jokrav_square_digits")
        status = frame.Histo1D(("jokrav_status_counts", "", ns, 0.0, float(ns)), "jokrav_status_bin")
        self._sums = column.getSums(digits.GetValue(), squares.GetValue(), status.GetValue(), n)
        return self._sums

    def sums(self) -> list[WeightSums]:
        """Counts and sums per file, in the order of the files.  The first call runs the event loop
        (together with whatever else was booked on the frame before)."""
        sums = self._get_sums()
        return [WeightSums._of(f["path"], f["weighter"], sums.files[i]) for i, f in enumerate(self.files)]

    def totals(self) -> dict[str, WeightSums]:
        """Totals per production (the files of one production are normalised together, see
        :func:`weight_frame`), in the order of the productions; each sum is exact, rounded once.
        A production is named by its weighter, followed by " #k" (k = 1, 2, ...) where a weighter
        weighs several productions; totals of different productions are never added here."""
        totals = self._get_sums().getProductionTotals(self._files)
        weighters = [""] * len(totals)
        for f in self.files:
            weighters[f["production"]] = f["weighter"]
        labels = []
        for k, name in enumerate(weighters):
            count = weighters.count(name)
            labels.append(name if count == 1 else f"{name} #{weighters[:k + 1].count(name)}")
        return {label: WeightSums._of("", weighters[k], totals[k]) for k, label in enumerate(labels)}

    def weights(self) -> list[tuple[Any, Any]]:
        """Per file, the weights (float64, NaN where not weighted) and the statuses (int32) as NumPy
        arrays in entry order, whatever the number of threads (a frame of this process only)."""
        import numpy  # noqa: PLC0415

        if self._distributed:
            raise WeightError("weights in entry order are given by a frame of this process, not a distributed one")
        result = ROOT.JDATAFRAME.JWeightColumn.bookWeights(ROOT.RDF.AsRNode(self.frame), len(self.files)).GetValue()
        return [(numpy.array(result.weights[i], dtype=numpy.float64), numpy.array(result.status[i], dtype=numpy.int32))
                for i in range(len(self.files))]


def _worker_setup() -> None:
    """Run on every worker of a distributed frame before its tasks: loads the library, and
    the interpreter reads the column's header, which the expressions of the frame call."""
    import jokrav.dataframe  # noqa: F401,PLC0415

    ROOT.JDATAFRAME.JWeightColumn.declare()


def setup_workers(then: Any = None) -> None:
    """Makes ROOT's distributed data frame load the library on every worker before it runs
    anything there (ROOT.RDF.Distributed.initialize).  ``then``, a function of no
    arguments, runs after it on each worker, for a caller's own set-up (ROOT keeps one such
    function; use this one instead of calling initialize yourself)."""

    def setup() -> None:
        _worker_setup()
        if then is not None:
            then()

    ROOT.RDF.Distributed.initialize(setup)


def _strings(values: Sequence[str]) -> Any:
    vector = ROOT.std.vector["std::string"]()
    for value in values:
        vector.push_back(str(value))
    return vector


def _set_flux(options: Any, flux: Any) -> None:
    """Puts a flux into the options: a :class:`jokrav.flux.Flux`, a flux text, or the name of a C++ class."""
    from .flux import Flux, is_spec  # noqa: PLC0415

    if flux is None or (isinstance(flux, str) and not flux):
        return
    if isinstance(flux, Flux):
        options.setFlux(flux.spec)
    elif isinstance(flux, str) and is_spec(flux):
        options.setFlux(flux)
    elif isinstance(flux, str):
        options.flux = flux
    else:
        raise WeightError(f"flux: a jokrav.flux flux, a flux text or a C++ class name, not {type(flux).__name__}")


def weight_frame(files: str | Sequence[str], tree: str = "", *, key: str = "", weighter: str = "", flux: Any = None,
                 factor: str = "", per_file: bool = False, combine: bool = False, accept_recovered: bool = False,
                 executor: Any = None, npartitions: int | None = None) -> WeightFrame:
    """A data frame over event files with the weight columns.

    :param files: names, glob patterns and ``@list.txt`` files (one name a line, relative to the list;
        an entry that names no file raises :class:`WeightError` naming the list and its line)
    :param tree: name of the event tree; by default, per file, the tree with a branch of class Evt
    :param key: key of the header; by default the one header found by its class
    :param weighter: name of the weighter to use instead of the selection (its check still applies)
    :param flux: the flux for the neutrino and air-shower weighters, in GeV^-1 m^-2 s^-1 sr^-1:
        a :mod:`jokrav.flux` flux or a flux text of the tool (``"powerlaw:1e-4,2@14,-14"``), which
        travel to the workers of a distributed frame, or the name of a C++ class derived from
        ``JOKRAV::JFlux``, declared in ROOT before the call (and on every worker, for example with
        ``ROOT.RDF.Distributed.DistributeCppCode``)
    :param factor: name of a C++ class derived from ``JOKRAV::JEvtWeightFactor``, for the DRUMOS
        and Miscellaneous weighters
    :param per_file: normalise each file by its own header, as if it were a whole production; by
        default the files of one production (headers that match both ways, with the same
        tolvancut and XSecFile, of one weighter other than Miscellaneous) are normalised by the
        sum of their headers, so that each event weighs as in their merged file
    :param combine: combine productions of one generator and particle that differ in their
        generation settings through their generation densities (bRelGan and VOSBIR files, with a
        flux): an event of production i weighs w_i N_i g_i / sum_j N_j g_j
    :param accept_recovered: weigh files that ROOT had to recover (their writer ended before it
        closed them, and what it wrote after the last save is lost); by default they are refused
    :param executor: a Dask client: the frame is ROOT's distributed data frame on its cluster
    :param npartitions: number of partitions of a distributed frame
    :raises WeightError: when a file or an option stops the weighting; the message names the file
    """
    if isinstance(files, str):
        files = [files]
    column = ROOT.JDATAFRAME.JWeightColumn
    # the interpreter reads the column's header once: expressions over the frame's columns need it
    column.declare()
    options = ROOT.JDATAFRAME.JWeightOptions()
    options.tree, options.key, options.weighter, options.factor = tree, key, weighter, factor
    options.perFile = bool(per_file)
    options.combine = bool(combine)
    options.acceptRecovered = bool(accept_recovered)
    try:
        _set_flux(options, flux)
        checked = column.check(column.getFileList(_strings(files)), options)
    except ROOT.std.exception as error:
        raise WeightError(_message(error)) from None

    paths = [str(f.path) for f in checked]
    if executor is None:
        source = _local_frame(checked)
        frame = column.define(ROOT.RDF.AsRNode(source), checked, options)
        return WeightFrame(frame, checked, distributed=False, source=source)

    trees = {str(f.tree) for f in checked}
    if len(trees) != 1:
        raise WeightError("a distributed frame needs one event tree name for all files; found " +
                          ", ".join(sorted(trees)) + " (choose one with tree=)")
    setup_workers()
    kwargs = {"executor": executor}
    if npartitions is not None:
        kwargs["npartitions"] = npartitions
    frame = ROOT.RDataFrame(trees.pop(), paths, **kwargs)
    for definition in column.getDefinitions(checked, options):
        if definition.defaultValue:
            raise WeightError("a distributed frame with a flux needs events that hold particles in every file; "
                              + ", ".join(str(f.path) for f in checked if not f.particles)
                              + " hold none (event files of class version 1): weigh them in a frame of this process")
        if definition.perSample:
            frame = frame.DefinePerSample(str(definition.column), str(definition.expression))
        else:
            frame = frame.Define(str(definition.column), str(definition.expression))
    return WeightFrame(frame, checked, distributed=True)


def _local_frame(checked: Any) -> Any:
    trees = {str(f.tree) for f in checked}
    if len(trees) == 1:
        return ROOT.RDataFrame(trees.pop(), _strings([str(f.path) for f in checked]))
    spec = ROOT.RDF.Experimental.RDatasetSpec()
    spec.AddSample(ROOT.RDF.Experimental.RSample("events", _strings([str(f.tree) for f in checked]),
                                                 _strings([str(f.path) for f in checked])))
    return ROOT.RDataFrame(spec)


#: Files of fewer entries than this are weighted on one thread by :meth:`jokrav.EventFile.weights`
#: (threads=None); the compiled loop cuts larger ones at cluster boundaries into ranges for all cores.
THREADS_FROM = 2 * 65536


class _Weights(ctypes.Structure):
    _fields_ = [("size", ctypes.c_longlong), ("weights", ctypes.POINTER(ctypes.c_double)),
                ("status", ctypes.POINTER(ctypes.c_int)), ("error", ctypes.c_char_p)]


def _c_library() -> Any:
    """The library's C interface (``jokrav_weigh_file``): one call weighs a file, with no work
    for ROOT's interpreter (no wrappers of C++ calls to compile at the first call)."""
    global _C_LIBRARY
    if _C_LIBRARY is None:
        library = ctypes.CDLL(str(library_dir() / "libJOKravDataFrame.so"))
        library.jokrav_weigh_file.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_longlong,
                                              ctypes.POINTER(_Weights)]
        library.jokrav_weigh_file.restype = ctypes.c_int
        library.jokrav_free_weights.argtypes = [ctypes.POINTER(_Weights)]
        library.jokrav_free_weights.restype = None
        _C_LIBRARY = library
    return _C_LIBRARY


_C_LIBRARY: Any = None


def _weigh_file(path: str, flux: Any, threads: int | None) -> tuple[Any, Any]:
    """The weights and statuses of a file's events in entry order, by the library's compiled
    loop (``JDATAFRAME::JWeightLoop``): the numbers of the weight column bit for bit."""
    import numpy  # noqa: PLC0415

    from .flux import Flux  # noqa: PLC0415

    if flux is None or (isinstance(flux, str) and not flux):
        spec = ""
    elif isinstance(flux, Flux):
        spec = flux.spec
    elif isinstance(flux, str):
        spec = flux
    else:
        raise WeightError(f"flux: a jokrav.flux flux, a flux text or a C++ class name, not {type(flux).__name__}")
    if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int) or threads < 0):
        raise ValueError(f"threads: a whole number from 0 (every core), not {threads!r}")
    library = _c_library()
    result = _Weights()
    code = library.jokrav_weigh_file(os.fsencode(path), spec.encode(), -1 if threads is None else threads,
                                     THREADS_FROM, ctypes.byref(result))
    try:
        if code != 0:
            message = _message_text((result.error or b"").decode(errors="replace"))
            if code == 1:
                raise WeightError(message)
            raise MemoryError(message) if message == "out of memory" else RuntimeError(f"jokrav: {message}")
        n = int(result.size)
        if n == 0:
            return numpy.zeros(0, dtype=numpy.float64), numpy.zeros(0, dtype=numpy.int32)
        return (numpy.ctypeslib.as_array(result.weights, shape=(n,)).astype(numpy.float64, copy=True),
                numpy.ctypeslib.as_array(result.status, shape=(n,)).astype(numpy.int32, copy=True))
    finally:
        library.jokrav_free_weights(ctypes.byref(result))


def _message_text(text: str) -> str:
    # the library's messages begin with the source location of the throw, on a line of its own
    return text.split("\n", 1)[1] if "\n" in text else text


def _message(error: Any) -> str:
    return _message_text(str(error.what()))
