"""JOKrav from Python: typed Monte Carlo run headers, event files and event weights.

Importing the package loads the library and its dictionaries into ROOT (no environment
variables needed) and adds to the header class what Python users expect::

    import jokrav

    header = jokrav.read_header("examples/header.txt")   # a text, a ROOT file or an event file
    print(header)                  # as `jokrav print` shows it
    header                         # <JHead run 4711, 9 records, UUID ...>
    "genvol" in header             # a valid record, or a tag the header does not know
    header.is_valid("genvol")      # validity of a record
    [name for name in header]      # the valid records, in member order
    header.tags()                  # the whole tag map, as a dict
    header["genvol"].numberOfEvents
    weighter = jokrav.select_weighter(header)

Everything is done by the C++ library; this package adds conveniences over its classes.
"""
from __future__ import annotations

import os
import warnings
from pathlib import Path
from typing import TYPE_CHECKING, Any, Iterator, NamedTuple

from . import _config

__version__: str = _config.VERSION

__all__ = ["HeaderError", "JHead", "EventFile", "Weights", "flux", "read_header", "read_provenance", "select_weighter",
           "cmake_dir", "library_dir", "tool_path", "__version__"]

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
            "JOKrav/JHeadPrint.hh", "JOKrav/JHeadReport.hh", "JOKrav/JFluxModel.hh", "JOKrav/JProvenance.hh")


def _load() -> None:
    for name in ("libJOKravEvt.so", "libJOKrav.so"):
        path = library_dir() / name
        if ROOT.gSystem.Load(str(path)) < 0:
            raise ImportError(f"jokrav: cannot load {path}")
    for header in _HEADERS:
        if not ROOT.gInterpreter.Declare(f'#include "{header}"'):
            raise ImportError(f"jokrav: ROOT's interpreter cannot read {header}")


_load()

if TYPE_CHECKING:
    JHead = Any
else:
    JHead = ROOT.JOKRAV.JHead
    """The typed run header, ``JOKRAV::JHead``, with the Python conveniences of this package."""

_cpp_is_valid = JHead.is_valid


# the tags of the header's members, in declaration order (start_run first, end_event last)
_MEMBERS = tuple(str(tag) for tag in JHead.getTags())
_MEMBER_SET = frozenset(_MEMBERS)


def _has_key(header: Any, name: str) -> bool:
    return header.find(name) != header.end()


def _contains(self: Any, name: object) -> bool:
    """True for a valid record and for a tag the header does not know (both are keys of its map)."""
    return isinstance(name, str) and _has_key(self, name)


def _is_valid(self: Any, name: Any, *args: Any) -> bool:
    """Validity of the record ``name`` (its name is a key of the header's map); with
    anything but a name, the library's own ``is_valid``."""
    if not isinstance(name, str):
        return bool(_cpp_is_valid(self, name, *args))
    if name not in _MEMBER_SET:
        raise KeyError(f"{name!r} names no record of JHead")
    return _has_key(self, name)


def _iter(self: Any) -> Iterator[str]:
    """The names of the valid records, in member order (start_run first, end_event last)."""
    return (name for name in _MEMBERS if _has_key(self, name))


def _getitem(self: Any, name: str) -> Any:
    """The record ``name`` when it is valid; the text of a tag the header does not know."""
    if name in _MEMBER_SET:
        if not _has_key(self, name):
            raise KeyError(f"record {name!r} is not valid in this header")
        return getattr(self, name)
    if isinstance(name, str) and _has_key(self, name):
        return str(self.find(name).second)
    raise KeyError(name)


def _tags(self: Any) -> dict[str, str]:
    """The header's tag map (every key, valid records and unknown tags alike, in key order) as a dict."""
    result = {}
    position, end = self.begin(), self.end()
    while position != end:
        entry = position.__deref__()
        result[str(entry.first)] = str(entry.second)
        position.__preinc__()
    return result


def _repr(self: Any) -> str:
    """One line: run number (when start_run is valid), number of valid records, identifier (when valid)."""
    parts = []
    if _has_key(self, "start_run"):
        parts.append(f"run {self.start_run.run_id}")
    count = sum(1 for _ in _iter(self))
    parts.append(f"{count} record" + ("" if count == 1 else "s"))
    if _has_key(self, "UUID"):
        parts.append(f"UUID {self.UUID.toString()}")
    return "<JHead " + ", ".join(parts) + ">"


def _str(self: Any) -> str:
    """The header as `jokrav print` shows it; after its end_event line (where a reader stops),
    a note for each record whose text would not read back as the same record (so that the
    header's own writer leaves it out), with the reason."""
    out = ROOT.std.ostringstream()
    ROOT.JOKRAV.printHeader(out, self)
    notes = "".join(f"# does not read back: {problem.tag}: {problem.reason}\n"
                    for problem in ROOT.JOKRAV.getUnwritable(self))
    return str(out.str()) + notes


JHead.__contains__ = _contains
JHead.is_valid = _is_valid
JHead.__iter__ = _iter
JHead.__getitem__ = _getitem
JHead.tags = _tags
JHead.__repr__ = _repr
JHead.__str__ = _str


class HeaderError(ValueError):
    """A file that gives no run header: ``path``, ``line`` (of a text; 0 when there is none)
    and ``reason``; ``str()`` is "path:line: reason"."""

    def __init__(self, path: str, line: int, reason: str) -> None:
        self.path = path
        self.line = line
        self.reason = reason
        super().__init__(f"{path}:{line}: {reason}" if line else f"{path}: {reason}")


def read_header(path: str | Path, key: str = "") -> Any:
    """The typed run header of a file: a header text, a ROOT file holding a JHead or a
    generic Head (found by class; ``key`` names one), or an event file, as the tool takes them.

    Raises HeaderError when the file cannot give a header, also for a text on which the
    reader stopped before end_event.
    """
    try:
        result = ROOT.JOKRAV.readHeaderFile(str(path), key)
    except ROOT.JOKRAV.JHeadFileException as error:
        raise HeaderError(str(error.getPath()), int(error.getLine()), str(error.getReason())) from None
    return JHead(result.header)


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


def select_weighter(header: Any) -> Any:
    """The one weighter that applies to the header, configured from it (``JOKRAV::JEvtWeight``).

    Raises ValueError, with the library's message, when no weighter or more than one applies.
    """
    try:
        return ROOT.JOKRAV.getEventWeighter.select(header)
    except ROOT.std.exception as error:
        raise ValueError(str(error.what())) from None


class Weights(NamedTuple):
    """Weights of the events of a file in entry order, and beside them why an event has none."""

    weights: Any   #: float64 NumPy array, NaN where an event cannot be weighted
    reasons: Any   #: NumPy array of texts: "" where weighted, else the reason


class EventFile:
    """An event file: its run header, and the weights of its events."""

    def __init__(self, path: str | Path) -> None:
        self.path = str(path)
        self._header = read_header(self.path)

    @property
    def header(self) -> Any:
        """The typed run header of the file."""
        return self._header

    def weights(self, flux: Any = None) -> Weights:
        """The weights of the events in entry order (``weights, reasons = file.weights()``),
        computed by the library's weight column of ROOT's data frame with the weighter that the
        selection function picks for the file; with implicit multi-threading too.

        ``flux``, for the neutrino and air-shower weighters, in GeV^-1 m^-2 s^-1 sr^-1: a
        :mod:`jokrav.flux` flux, a SPEC text of the tool (``"powerlaw:1e-4,2"``), the name of a
        C++ flux class, or a Python function ``flux(energy, cosT, type)`` of NumPy arrays (the
        primary's energy [GeV], cosine of the zenith angle it comes from, particle code) that
        returns the fluxes; an event without a primary, or whose flux is not a finite number, is
        not weighted.  The weight is then the event's rate in s^-1.

        Raises ValueError (jokrav.dataframe.WeightError) when the file cannot be weighted at all.
        """
        import numpy  # noqa: PLC0415

        from .dataframe import REASONS, weight_frame  # noqa: PLC0415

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
        status = numpy.asarray(columns["weight_status"][order], dtype=numpy.int64)
        if "jokrav_E" in columns:
            values = numpy.asarray(function(columns["jokrav_E"][order], columns["jokrav_cosT"][order],
                                            columns["jokrav_type"][order]), dtype=numpy.float64)
            if values.shape != weights.shape:
                raise ValueError(f"jokrav: the flux function gave {values.shape} values for {weights.shape} events")
            weights = weights * values
            bad = (status == 0) & ~numpy.isfinite(weights)
            status[bad] = int(ROOT.JOKRAV.JWeightStatus_t.not_finite)
            weights[status != 0] = numpy.nan
        reasons = numpy.array(["" if s == 0 else REASONS[s] for s in status], dtype=object)
        return Weights(weights, reasons)

    def __repr__(self) -> str:
        return f"<EventFile {self.path}>"


from . import flux  # noqa: E402  (the flux models need the library loaded above)
