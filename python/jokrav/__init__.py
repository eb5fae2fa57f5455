"""JOKrav from Python: typed Monte Carlo run headers, event files and event weights.

Importing the package loads the library and its dictionaries into ROOT (no environment
variables needed) and gives its classes what Python users expect (see :mod:`jokrav.records`):

>>> import jokrav
>>> header = jokrav.read_header("examples/header.txt")   # a text, a ROOT file or an event file
>>> header
<JHead run 1234, 13 records, UUID 5d2a8f3e-1c4b-4e6a-9f7d-2b8c0e1a3f45>
>>> print(str(header).splitlines()[0])                    # as `jokrav print` shows it
start_run: 1234
>>> "genvol" in header, header.is_valid("cut_nu"), header["genvol"].numberOfEvents
(True, True, 123456789.0)
>>> [record.program for record in header["simul"]]
['bRelGan', 'photon-tracker']
>>> weighter = jokrav.select_weighter(header)
>>> weighter.getName()
'bRelGan'

The weights of an event file come from the library's weight column of ROOT's data frame
(``jokrav.EventFile(path).weights()``, and :mod:`jokrav.dataframe` for many files), or, for
events read by another reader (uproot), from :func:`weigh_arrays`.  Everything is done by the
C++ library; this package adds conveniences over its classes.
"""
from __future__ import annotations

import os
import warnings
from pathlib import Path
from typing import TYPE_CHECKING, Any, Callable, NamedTuple, Union

from . import _config

if TYPE_CHECKING:
    import numpy
    from numpy.typing import ArrayLike, NDArray

    from .flux import Flux

    #: A flux for the weighting: a jokrav.flux flux, a flux text, or a Python function
    #: flux(energy, cosT, type) of NumPy arrays.
    FluxLike = Union[None, Flux, str, Callable[[NDArray[numpy.float64], NDArray[numpy.float64],
                                                 NDArray[numpy.int32]], ArrayLike]]
    #: Lists of numbers, one per event: a pair (offsets, contents), an awkward array of lists,
    #: a NumPy array of arrays (uproot's library="np"), a list of lists, or a 2-D array.
    Jagged = Union[ArrayLike, tuple[ArrayLike, ArrayLike]]

__version__: str = _config.VERSION

__all__ = ["HeaderError", "Head", "JHead", "EventFile", "Weights", "flux", "read_header", "read_provenance",
           "select_weighter", "weigh_arrays", "cmake_dir", "library_dir", "tool_path", "__version__"]

# the folder of this module as imported (in a build tree the modules are links to the sources)
_PACKAGE = Path(os.path.abspath(os.path.dirname(__file__)))


def _import_root() -> Any:
    # The ROOT wheel warns on import that it is a pre-release; that warning, and only that one, is silenced.
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message=r"\s*This distribution of ROOT is in alpha stage",
                                category=UserWarning)
        import ROOT  # noqa: PLC0415
    return ROOT


ROOT = _import_root()


def _inside(relative: str) -> Path:
    return Path(os.path.normpath(_PACKAGE / relative))


def library_dir() -> Path:
    """The folder of the library and its dictionaries."""
    return _inside(_config.LIBRARY_DIR)


def cmake_dir() -> Path:
    """The folder of the CMake package configuration (for ``find_package(JOKrav)``, as
    ``-DJOKrav_DIR=...``), which a build tree does not have."""
    if _config.CMAKE_DIR is None:
        raise FileNotFoundError("jokrav: a build tree has no CMake package configuration; install it first")
    return _inside(_config.CMAKE_DIR)


def tool_path() -> Path:
    """The command-line program `jokrav`."""
    return _inside(_config.TOOL)


# Headers of the library's functions and classes that are not in the dictionaries; the
# dictionaries tell ROOT's interpreter where they are.
_HEADERS = ("JOKrav/JHead.hh", "JOKrav/JEvtWeighter.hh", "JOKrav/JEventFile.hh", "JOKrav/JHeadFile.hh",
            "JOKrav/JHeadPrint.hh", "JOKrav/JHeadReport.hh", "JOKrav/JFluxModel.hh", "JOKrav/JProvenance.hh",
            "JOKrav/JEventColumns.hh")


def _load() -> None:
    for name in ("libJOKravEvt.so", "libJOKrav.so"):
        path = library_dir() / name
        if ROOT.gSystem.Load(str(path)) < 0:
            raise ImportError(f"jokrav: cannot load {path}")
    for header in _HEADERS:
        if not ROOT.gInterpreter.Declare(f'#include "{header}"'):
            raise ImportError(f"jokrav: ROOT's interpreter cannot read {header}")


_load()

from .records import Head, JEvtWeight, JHead  # noqa: E402  (the classes need the library loaded above)

# the reason of each weight status, by its number; "" for 0, an event that is weighted
_REASONS: tuple[str, ...] = ("",) + tuple(
    str(ROOT.JOKRAV.getReason(ROOT.JOKRAV.JWeightStatus_t(i))) for i in range(1, ROOT.JOKRAV.NUMBER_OF_WEIGHT_STATUS))


class HeaderError(ValueError):
    """A file that gives no run header: ``path``, ``line`` (of a text; 0 when there is none)
    and ``reason``; ``str()`` is "path:line: reason"."""

    def __init__(self, path: str, line: int, reason: str) -> None:
        self.path = path
        self.line = line
        self.reason = reason
        super().__init__(f"{path}:{line}: {reason}" if line else f"{path}: {reason}")

    def __reduce__(self) -> tuple[type[HeaderError], tuple[str, int, str]]:
        return type(self), (self.path, self.line, self.reason)


def read_header(path: str | os.PathLike[str], key: str = "") -> JHead:
    """The typed run header of a file: a header text, a ROOT file holding a JHead or a
    generic Head (found by class; ``key`` names one), or an event file, as the tool takes them.

    Raises FileNotFoundError, IsADirectoryError or PermissionError (OSError, with the path) when
    the file cannot be opened, and HeaderError when it gives no header, also for a text on which
    the reader stopped before end_event.
    """
    name = os.fspath(path)
    try:
        result = ROOT.JOKRAV.readHeaderFile(name, key)
    except ROOT.JOKRAV.JHeadFileException as error:
        line = int(error.getLine())
        if line == 0:
            # the system's own error, when it refuses the file
            with open(name, "rb"):
                pass
        raise HeaderError(str(error.getPath()), line, str(error.getReason())) from None
    header: JHead = JHead(result.header)
    return header


def read_provenance(path: str | Path) -> list[dict[str, Any]]:
    """The inputs a merged file records beside its header, as ``jokrav print --provenance`` shows
    them: a dict per input, depth-first, with the members of ``JOKRAV::JMergedInput``: ``name``
    (as given to merge), ``uuid`` (of its header), ``fileUUID`` (of its ROOT file; "" where it has
    none), ``run``, ``events``, ``depth`` and ``parent`` (the position of the merged input it was
    merged into, -1 at depth 0).  Empty for a file that was not merged.

    Raises ValueError, with the library's message, when the file cannot be read.
    """
    try:
        inputs = ROOT.JOKRAV.readProvenance.__overload__("const string&")(str(path))
    except ROOT.std.exception as error:
        raise ValueError(str(error.what())) from None
    return [{"name": str(i.name), "uuid": str(i.uuid), "fileUUID": str(i.fileUUID), "run": int(i.run),
             "events": int(i.events), "depth": int(i.depth), "parent": int(i.parent)} for i in inputs]


def select_weighter(header: JHead) -> JEvtWeight:
    """The one weighter that applies to the header, configured from it (``JOKRAV::JEvtWeight``).

    Raises ValueError, with the library's message, when no weighter or more than one applies.
    """
    try:
        weighter: JEvtWeight = ROOT.JOKRAV.getEventWeighter.select(header)
    except ROOT.std.exception as error:
        raise ValueError(str(error.what())) from None
    return weighter


class Weights(NamedTuple):
    """Weights of events in entry order, and beside them why an event has none."""

    weights: NDArray[numpy.float64]  #: NaN where an event cannot be weighted
    reasons: NDArray[numpy.object_]  #: texts: "" where weighted, else the reason


def _reasons(status: NDArray[numpy.int32]) -> NDArray[numpy.object_]:
    import numpy  # noqa: PLC0415

    return numpy.array(_REASONS, dtype=object)[status]


def _times_function(function: Callable[..., ArrayLike], weights: NDArray[numpy.float64],
                    status: NDArray[numpy.int32], energy: NDArray[numpy.float64], cos_t: NDArray[numpy.float64],
                    code: NDArray[numpy.int32]) -> NDArray[numpy.float64]:
    """The weights for a flux of 1 times a Python flux function of the primaries; the events
    whose product is not a finite number get that status (`status` is changed in place)."""
    import numpy  # noqa: PLC0415

    values = numpy.asarray(function(energy, cos_t, code), dtype=numpy.float64)
    if values.shape != weights.shape:
        raise ValueError(f"jokrav: the flux function gave {values.shape} values for {weights.shape} events")
    result: NDArray[numpy.float64] = weights * values
    bad = (status == 0) & ~numpy.isfinite(result)
    status[bad] = int(ROOT.JOKRAV.JWeightStatus_t.not_finite)
    result[status != 0] = numpy.nan
    return result


class EventFile:
    """An event file: its run header, and the weights of its events."""

    def __init__(self, path: str | os.PathLike[str]) -> None:
        self.path = os.fspath(path)
        self._header = read_header(self.path)

    @property
    def header(self) -> JHead:
        """The typed run header of the file."""
        return self._header

    def weights(self, flux: FluxLike = None, *, threads: int | None = None) -> Weights:
        """The weights of the events in entry order (``weights, reasons = file.weights()``),
        computed by the library with the weighter that the selection function picks for the file:
        the numbers of the weight column of ROOT's data frame (:mod:`jokrav.dataframe`), bit for bit.

        ``flux``, for the neutrino and air-shower weighters, in GeV^-1 m^-2 s^-1 sr^-1: a
        :mod:`jokrav.flux` flux, a flux text of the tool (``"powerlaw:1e-4,2"``), the name of a
        C++ flux class, or a Python function ``flux(energy, cosT, type)`` of NumPy arrays (the
        primary's energy [GeV], cosine of the zenith angle it comes from, particle code) that
        returns the fluxes; an event without a primary, or whose flux is not a finite number, is
        not weighted.  The weight is then the event's rate in s^-1.

        ``threads``: the number of threads of the library's compiled event loop (0: every core
        the process may use); by default one for files of fewer than
        :data:`jokrav.dataframe.THREADS_FROM` events, every core for larger ones.  A C++ flux
        class or a Python function weighs through ROOT's data frame instead, with its implicit
        multi-threading when it is on.

        Raises ValueError (jokrav.dataframe.WeightError) when the file cannot be weighted at all.
        """
        import numpy  # noqa: PLC0415

        from .dataframe import _weigh_file, weight_frame  # noqa: PLC0415
        from .flux import is_spec  # noqa: PLC0415

        named = isinstance(flux, str) and bool(flux) and not is_spec(flux)  # a C++ class, for the interpreter
        if not named and not (callable(flux) and not hasattr(flux, "spec")):
            weights, status = _weigh_file(self.path, flux, threads)
            return Weights(weights, _reasons(status))

        function = flux if callable(flux) and not hasattr(flux, "spec") else None
        # a Python function multiplies the weights for a flux of 1 (w2 x normalisation)
        made = weight_frame([self.path], flux="powerlaw:1,0" if function is not None else flux)
        frame = made.frame
        names = ["rdfentry_", "weight", "weight_status"]
        if function is not None and made.files[0]["takes_flux"]:
            branch = made.files[0]["branch"]
            arguments = f"({branch}.particles, {branch}.primary)"
            column = "JDATAFRAME::JWeightColumn::getPrimary"
            frame = (frame.Define("jokrav_E", column + "Energy" + arguments)
                     .Define("jokrav_cosT", column + "CosT" + arguments)
                     .Define("jokrav_type", column + "Type" + arguments))
            names += ["jokrav_E", "jokrav_cosT", "jokrav_type"]
        columns = frame.AsNumpy(names)
        # the data frame's entry numbers give the entry order also when several threads filled the columns
        order = numpy.argsort(columns["rdfentry_"], kind="stable")
        if not numpy.array_equal(columns["rdfentry_"][order], numpy.arange(len(order))):
            raise RuntimeError(f"jokrav: {self.path}: the data frame gave no entry numbers 0 to {len(order) - 1}")
        weights = numpy.asarray(columns["weight"][order], dtype=numpy.float64)
        status = numpy.asarray(columns["weight_status"][order], dtype=numpy.int32)
        if function is not None and "jokrav_E" in columns:
            weights = _times_function(function, weights, status, columns["jokrav_E"][order],
                                      columns["jokrav_cosT"][order], columns["jokrav_type"][order])
        return Weights(weights, _reasons(status))

    def __repr__(self) -> str:
        return f"<EventFile {self.path}>"


def weigh_arrays(header: JHead, w: Jagged, w_info: Jagged | None = None, *, flux: FluxLike = None,
                 particles: Any = None, primary: ArrayLike | None = None) -> Weights:
    """The weights of events read by another reader (uproot, awkward) from their columns, as
    the weight column of the data frame gives them for a file of that header, bit for bit.

    :param header: the run header of the events (:func:`read_header` of their file)
    :param w: the weight lists, one per event (the branch ``Evt/w``): a pair ``(offsets,
        contents)`` (the lists are ``contents[offsets[i]:offsets[i + 1]]``), an awkward array of
        lists, a NumPy array of arrays (uproot's ``library="np"``), a list of lists or a 2-D array
    :param w_info: the lists ``w_info`` in the same forms (``Evt/w_info``), which the air-shower
        weighter needs (without them its events have no w_info)
    :param flux: for the neutrino and air-shower weighters, as for :meth:`EventFile.weights`: a
        :mod:`jokrav.flux` flux, a flux text, or a Python function ``flux(energy, cosT, type)``
    :param particles: for a flux, the particles' columns ``type``, ``E`` and ``dir.z`` (lists per
        event, in the forms above), as a mapping or an awkward record array whose keys are these
        names or end in them (uproot's ``Evt/particles/particles.type``, ...); without them the
        events hold no primary, as those of event files of class version 1
    :param primary: per event the position of the primary among its particles (``Evt/primary``;
        -1: none); taken from ``particles`` when it holds a key ``primary`` or ending in ``/primary``
    :raises ValueError: when no weighter or several apply to the header, when the columns do not
        fit together (numbers of events, offsets), or the flux is not one of the kinds above

    The weighting is one call into the library over the arrays' offsets and contents
    (``JOKRAV::JEventColumns``).
    """
    from ._arrays import weigh  # noqa: PLC0415

    weights, status, primaries = weigh(header, w, w_info, flux, particles, primary)
    if primaries is not None:
        weights = _times_function(primaries[0], weights, status, *primaries[1:])
    return Weights(weights, _reasons(status))


from . import flux  # noqa: E402  (the flux models need the library loaded above)
