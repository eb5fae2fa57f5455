"""Flux models for the weighting, the same as the tool's ``--flux FLUX``.

A flux is a differential flux of an event's primary particle in GeV^-1 m^-2 s^-1 sr^-1 at the
detector (no oscillation is applied), a function of the particle code (PDG numbering), the
energy E [GeV] and cosT, the cosine of the zenith angle of the direction the particle comes
from (down-going > 0):

>>> from jokrav import flux
>>> astro = flux.powerlaw(1e-4, 2.0, types=[14, -14])       # 1e-4 (E/GeV)^-2 for each code
>>> atmospheric = flux.parse("grid:E=10,1e6;flux=1e-6,1e-26")  # a table on a grid
>>> both = atmospheric + 0.5 * astro                         # a sum and a multiple
>>> both.spec                                                # its flux text, as the tool takes it
'grid:E=10,1e06;flux=1e-06,1e-26 + 0.5*powerlaw:1e-04,2@-14,14'
>>> both([100.0, 1e4], 0.5, 14)                              # its values over NumPy arrays (E, cosT, code)
array([5.10000e-09, 5.00001e-13])
>>> numu = flux.formula("1e-4*pow(E,-2)*(abs(type)==14)")    # a formula of E, cosT and type
>>> numu([100.0, 100.0], 0.5, [14, 12])
array([1.e-08, 0.e+00])

``flux.table("atm.txt")`` reads a table from a text file once (its content, not its path, is
the flux).

The objects are flux texts: ``EventFile.weights(flux=...)``, ``weigh_arrays(..., flux=...)``
and ``jokrav.dataframe.weight_frame(..., flux=...)`` take them (and flux texts as they are), and
a distributed frame carries them to its workers, a table's content included.  A flux restricted
to particle codes is 0 for every other code; an event without a primary, or beyond a table, is
not weighted.
"""
from __future__ import annotations

import math
import re
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Iterable, Sequence

from . import ROOT

if TYPE_CHECKING:
    import numpy
    from numpy.typing import ArrayLike, NDArray

__all__ = ["Flux", "powerlaw", "table", "formula", "parse", "is_spec"]

_KINDS = ("powerlaw", "table", "grid", "formula")
_NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
# a term starts with an optional scale and a known kind; a sum is split only before such a start
_START = re.compile(rf"^\s*(?:({_NUMBER})\s*\*\s*)?((?:{'|'.join(_KINDS)}):)")
_SPLIT = re.compile(rf"\+(?=\s*(?:{_NUMBER}\s*\*\s*)?(?:{'|'.join(_KINDS)}):)")
_CODES = re.compile(r"@\s*(-?\d+(?:\s*,\s*-?\d+)*)\s*$")


def is_spec(text: str) -> bool:
    """Whether a text is a flux text (it begins with a kind of flux), not the name of a C++ class."""
    return bool(_START.match(text)) and "::" not in text.split(":", 1)[0]


def _number(value: float) -> str:
    # Python's repr is the shortest text that reads back as the same double
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"jokrav.flux: {value} is not a finite number")
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


@dataclass(frozen=True)
class _Term:
    scale: float
    body: str                          # "powerlaw:...", "grid:...", "formula:..."
    codes: tuple[int, ...] | None      # None: every code

    def spec(self) -> str:
        text = self.body if self.scale == 1.0 else f"{_number(self.scale)}*{self.body}"
        return text if self.codes is None else text + "@" + ",".join(str(c) for c in self.codes)


class Flux:
    """A flux model: its flux text (``spec``), and its values through the library's C++ model."""

    def __init__(self, terms: Sequence[_Term]) -> None:
        self._terms = tuple(terms)
        self._model: Any = None
        self.spec: str = " + ".join(term.spec() for term in self._terms)
        # checked now, so that a bad flux fails where it is made; the library's own text of it is
        # the flux text, so that equal fluxes have equal texts however they were made
        self.spec = str(self.model().getSpec())

    def model(self) -> Any:
        """The C++ model (``JOKRAV::JFluxModel``), made once from the flux text."""
        if self._model is None:
            try:
                self._model = ROOT.JOKRAV.makeFlux(self.spec)
            except ROOT.std.exception as error:
                text = str(error.what())
                raise ValueError(text.split("\n", 1)[1] if "\n" in text else text) from None
        return self._model

    def __add__(self, other: Flux) -> Flux:
        if not isinstance(other, Flux):
            return NotImplemented
        return Flux(self._terms + other._terms)

    def __mul__(self, scale: float) -> Flux:
        if isinstance(scale, bool) or not isinstance(scale, (int, float)):
            return NotImplemented
        return Flux([_Term(term.scale * float(scale), term.body, term.codes) for term in self._terms])

    __rmul__ = __mul__

    def only(self, types: Iterable[int]) -> Flux:
        """The same flux for these particle codes only (0 for every other code)."""
        codes = tuple(int(code) for code in types)
        if not codes:
            raise ValueError("jokrav.flux: no particle code given")
        result = []
        for term in self._terms:
            kept = codes if term.codes is None else tuple(c for c in term.codes if c in codes)
            if kept:
                result.append(_Term(term.scale, term.body, kept))
        if not result:
            raise ValueError(f"jokrav.flux: {self.spec} covers none of the codes {list(codes)}")
        return Flux(result)

    def __call__(self, energy: ArrayLike, cosT: ArrayLike, type: ArrayLike) -> NDArray[numpy.float64]:  # noqa: A002
        """The flux over NumPy arrays (broadcast together): NaN where a table does not reach."""
        import numpy  # noqa: PLC0415

        e, c, t = numpy.broadcast_arrays(numpy.asarray(energy, dtype=numpy.float64),
                                         numpy.asarray(cosT, dtype=numpy.float64),
                                         numpy.asarray(type, dtype=numpy.int64))
        flat_e = numpy.ascontiguousarray(e.ravel())
        flat_c = numpy.ascontiguousarray(c.ravel())
        flat_t = numpy.ascontiguousarray(t.ravel(), dtype=numpy.int32)
        result = numpy.empty(flat_e.size, dtype=numpy.float64)
        if flat_e.size:
            self.model().getFluxes(flat_e.size, flat_t, flat_e, flat_c, result)
        return result.reshape(e.shape)

    def __repr__(self) -> str:
        text = self.spec if len(self.spec) <= 80 else self.spec[:77] + "..."
        return f"<Flux {text}>"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Flux) and other.spec == self.spec

    def __hash__(self) -> int:
        return hash(self.spec)


def _codes(types: Iterable[int] | None) -> tuple[int, ...] | None:
    if types is None:
        return None
    codes = tuple(int(code) for code in types)
    if not codes:
        raise ValueError("jokrav.flux: types is empty; give None for every code")
    return codes


def powerlaw(phi0: float, gamma: float, e0: float = 1.0, types: Iterable[int] | None = None) -> Flux:
    """phi0 x (E/e0)^-gamma in GeV^-1 m^-2 s^-1 sr^-1, isotropic; phi0 applies to each code of
    ``types`` (every code when None): a flux quoted for nu + anti-nu together is phi0/2 each."""
    body = f"powerlaw:{_number(phi0)},{_number(gamma)}" + ("" if e0 == 1.0 else f",{_number(e0)}")
    return Flux([_Term(1.0, body, _codes(types))])


def table(path: str, types: Iterable[int] | None = None) -> Flux:
    """A table read from a text file now (its content, not its path, is the flux): columns
    ``E [cosT] flux...`` (``# columns: E cosT 14 -14``), ``# area: cm2`` and ``# scale: E^2``
    declarations; interpolated in log flux against log E and linearly in cosT."""
    parsed = parse(f"table:{path}")
    codes = _codes(types)
    return parsed if codes is None else parsed.only(codes)


def formula(expression: str, types: Iterable[int] | None = None) -> Flux:
    """A formula of ROOT of ``E`` [GeV], ``cosT`` and ``type`` (the particle code)."""
    return Flux([_Term(1.0, f"formula:{expression}", _codes(types))])


def parse(spec: str) -> Flux:
    """The flux of a flux text of the tool (``powerlaw:1e-4,2@14,-14 + table:atm.txt``); a table
    is read now and kept by its content."""
    if not isinstance(spec, str) or not spec.strip():
        raise ValueError("jokrav.flux: an empty flux text")
    try:
        model = ROOT.JOKRAV.makeFlux(spec)
    except ROOT.std.exception as error:
        text = str(error.what())
        raise ValueError(text.split("\n", 1)[1] if "\n" in text else text) from None
    terms = []
    for text in _SPLIT.split(str(model.getSpec())):
        match = _START.match(text)
        if match is None:
            raise ValueError(f"jokrav.flux: cannot read the term {text!r} of {spec!r}")
        scale = float(match.group(1)) if match.group(1) else 1.0
        body = text[match.start(2):].strip()
        codes = None
        found = _CODES.search(body)
        if found is not None:  # neither a formula nor a table's text holds an "@"
            codes = tuple(int(c) for c in found.group(1).split(","))
            body = body[:found.start()].rstrip()
        terms.append(_Term(scale, body, codes))
    return Flux(terms)
