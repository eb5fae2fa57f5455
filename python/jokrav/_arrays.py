"""The columns of events as other readers give them, put into the form of the library's batch
weighting (JOKRAV::JEventColumns): per column int64 offsets and contiguous contents."""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, Mapping

import numpy

from . import ROOT, select_weighter

if TYPE_CHECKING:
    from numpy.typing import NDArray

    from . import JHead

_PARTICLE_COLUMNS = ("type", "E", "dir.z")


def _is_awkward(values: object) -> bool:
    return type(values).__module__.split(".")[0] == "awkward"


def _integers(values: Any, name: str) -> NDArray[numpy.int64]:
    array = numpy.asarray(values)
    if array.ndim != 1 or not (array.dtype.kind in "iu" or array.size == 0):
        raise ValueError(f"jokrav.weigh_arrays: {name} is no 1-D array of integers ({array.dtype}, {array.ndim}-D)")
    if array.dtype.kind == "u" and array.size and array.max() > numpy.iinfo(numpy.int64).max:
        raise ValueError(f"jokrav.weigh_arrays: {name} holds a value beyond int64")
    return numpy.ascontiguousarray(array, dtype=numpy.int64)


def _contents(values: Any, name: str, dtype: Any) -> NDArray[Any]:
    array = numpy.asarray(values)
    if array.ndim != 1:
        raise ValueError(f"jokrav.weigh_arrays: the contents of {name} are {array.ndim}-D, not 1-D")
    if dtype is numpy.int32 and array.dtype != numpy.int32:
        if array.size and (array.dtype.kind not in "iu" or array.min() < numpy.iinfo(numpy.int32).min
                           or array.max() > numpy.iinfo(numpy.int32).max):
            raise ValueError(f"jokrav.weigh_arrays: {name} holds values that are no particle codes (int32)")
    return numpy.ascontiguousarray(array, dtype=dtype)


def jagged(values: Any, name: str, dtype: Any = numpy.float64) -> tuple[NDArray[numpy.int64], NDArray[Any]]:
    """The offsets (int64 from 0, one more than there are events) and the contents of lists per event."""
    offsets, contents = _jagged(values, name, dtype)
    if offsets.size == 0:
        raise ValueError(f"jokrav.weigh_arrays: {name} has no offsets (one more than there are events)")
    start = int(offsets[0])
    if start < 0:
        raise ValueError(f"jokrav.weigh_arrays: the first offset of {name} is {start}, below 0")
    if start:
        offsets, contents = offsets - start, contents[start:]
    return offsets, contents


def _jagged(values: Any, name: str, dtype: Any) -> tuple[NDArray[numpy.int64], NDArray[Any]]:
    if isinstance(values, tuple):
        if len(values) != 2:
            raise ValueError(f"jokrav.weigh_arrays: {name}: a tuple is a pair (offsets, contents),"
                             f" not {len(values)} items")
        return _integers(values[0], f"the offsets of {name}"), _contents(values[1], name, dtype)
    if _is_awkward(values):
        import awkward  # noqa: PLC0415

        layout = awkward.to_layout(values)
        if isinstance(layout, awkward.contents.ListOffsetArray) and isinstance(layout.content,
                                                                                awkward.contents.NumpyArray):
            # the arrays as they are, without a copy
            return (_integers(numpy.asarray(layout.offsets), f"the offsets of {name}"),
                    _contents(numpy.asarray(layout.content.data), name, dtype))
        if values.ndim != 2:
            raise ValueError(f"jokrav.weigh_arrays: {name} is an awkward array of {values.ndim} dimensions, not lists")
        counts = numpy.asarray(awkward.num(values, axis=1))
        return (numpy.concatenate(([0], numpy.cumsum(counts, dtype=numpy.int64))),
                _contents(awkward.to_numpy(awkward.flatten(values, axis=1)), name, dtype))
    if isinstance(values, numpy.ndarray) and values.dtype != object:
        if values.ndim != 2:
            raise ValueError(f"jokrav.weigh_arrays: {name} is a {values.ndim}-D array of numbers, not lists per event"
                             " (a 2-D array, a pair (offsets, contents), or lists)")
        rows, width = values.shape
        return numpy.arange(rows + 1, dtype=numpy.int64) * width, _contents(values.reshape(-1), name, dtype)
    try:
        lists = [numpy.asarray(value) for value in values]
    except TypeError:
        raise ValueError(f"jokrav.weigh_arrays: {name} is no lists per event: {type(values).__name__}") from None
    for k, value in enumerate(lists):
        if value.ndim != 1:
            raise ValueError(f"jokrav.weigh_arrays: {name}: event {k} holds no list of numbers")
    counts = numpy.array([len(value) for value in lists], dtype=numpy.int64)
    contents = numpy.concatenate(lists) if lists else numpy.empty(0)
    return numpy.concatenate(([0], numpy.cumsum(counts))), _contents(contents, name, dtype)


def _columns(particles: Any) -> dict[str, Any]:
    """The columns of a mapping or of an awkward record array, by key."""
    if isinstance(particles, Mapping):
        return dict(particles)
    keys = getattr(particles, "fields", None)
    if keys:
        return {key: particles[key] for key in keys}
    raise ValueError("jokrav.weigh_arrays: particles is a mapping (or an awkward record array) of the columns"
                     f" type, E and dir.z, not {type(particles).__name__}")


def _find(columns: Mapping[str, Any], name: str, separator: str) -> Any:
    found = [key for key in columns if key == name or key.endswith(separator + name)]
    if len(found) > 1:
        raise ValueError(f"jokrav.weigh_arrays: particles: the columns {found} all end in {name!r}")
    return columns[found[0]] if found else None


def _primaries(offsets: NDArray[numpy.int64], primary: NDArray[numpy.int64], columns: dict[str, NDArray[Any]]
               ) -> tuple[NDArray[numpy.float64], NDArray[numpy.float64], NDArray[numpy.int32]]:
    """The energy, cosT (-dir.z) and code of each event's primary: NaN, NaN and 0 without one, as
    the columns of the primary of the weight column give them."""
    n = len(primary)
    energy = numpy.full(n, numpy.nan)
    cos_t = numpy.full(n, numpy.nan)
    code = numpy.zeros(n, dtype=numpy.int32)
    if columns:
        counts = numpy.diff(offsets)
        valid = (primary >= 0) & (primary < counts)
        position = offsets[:-1][valid] + primary[valid]
        energy[valid] = columns["E"][position]
        cos_t[valid] = -columns["dir.z"][position]
        code[valid] = columns["type"][position]
    return energy, cos_t, code


def _flux(flux: Any) -> tuple[Any, Callable[..., Any] | None]:
    """The library's flux model of a flux argument, and the Python function where it is one."""
    from .flux import Flux, is_spec, parse  # noqa: PLC0415

    if flux is None or (isinstance(flux, str) and not flux):
        return None, None
    if isinstance(flux, Flux):
        return flux.model(), None
    if isinstance(flux, str) and is_spec(flux):
        return parse(flux).model(), None
    if isinstance(flux, str):
        raise ValueError(f"jokrav.weigh_arrays: flux {flux!r} is no flux text; a flux class of C++ sees the whole event,"
                         " which the data frame reads (jokrav.dataframe.weight_frame)")
    if callable(flux):
        return parse("powerlaw:1,0").model(), flux
    raise ValueError(f"jokrav.weigh_arrays: flux is a jokrav.flux flux, a flux text or a Python function,"
                     f" not {type(flux).__name__}")


def _buffer(array: NDArray[Any]) -> Any:
    # ROOT's bindings take no empty array for a pointer: the library reads nothing of it then
    return array if array.size else ROOT.nullptr


def _message(error: Any) -> str:
    # the library's messages begin with the source location of the throw, on a line of its own
    text = str(error.what())
    return text.rsplit("\n", 1)[-1]


def weigh(header: JHead, w: Any, w_info: Any, flux: Any, particles: Any, primary: Any
          ) -> tuple[NDArray[numpy.float64], NDArray[numpy.int32], tuple[Any, ...] | None]:
    """The weights and statuses of the events; with a Python flux function, the weights for a
    flux of 1 and (function, energies, cosT, codes) of the primaries to multiply them with."""
    model, function = _flux(flux)
    weighter = select_weighter(header)
    takes_flux = bool(ROOT.JOKRAV.takesFlux(weighter))
    if model is not None and takes_flux:
        ROOT.JOKRAV.setFlux(weighter, model)

    arrays: dict[str, tuple[NDArray[numpy.int64], NDArray[Any]]] = {"w": jagged(w, "w")}
    if w_info is not None:
        arrays["w_info"] = jagged(w_info, "w_info")
    particle_offsets: NDArray[numpy.int64] | None = None
    particle_columns: dict[str, NDArray[Any]] = {}
    if particles is not None:
        columns = _columns(particles)
        if primary is None:
            primary = _find(columns, "primary", "/")
        for name in _PARTICLE_COLUMNS:
            values = _find(columns, name, ".")
            if values is None:
                raise ValueError(f"jokrav.weigh_arrays: particles has no column {name!r} (its keys: {sorted(columns)})")
            offsets, contents = jagged(values, f"particles {name}", numpy.int32 if name == "type" else numpy.float64)
            if particle_offsets is None:
                particle_offsets = offsets
            elif not numpy.array_equal(offsets, particle_offsets):
                raise ValueError(f"jokrav.weigh_arrays: the particles' column {name!r} has other lists than 'type'")
            particle_columns[name] = contents
        if primary is None:
            raise ValueError("jokrav.weigh_arrays: the particles need primary, the position of each event's primary")
    elif primary is not None:
        raise ValueError("jokrav.weigh_arrays: primary is a position among the particles, which are not given")
    primaries = _integers(primary, "primary") if primary is not None else None

    n = len(arrays["w"][0]) - 1
    for name, (offsets, _) in arrays.items():
        if len(offsets) - 1 != n:
            raise ValueError(f"jokrav.weigh_arrays: {name} has {len(offsets) - 1} events, w has {n}")
    if particle_offsets is not None and len(particle_offsets) - 1 != n:
        raise ValueError(f"jokrav.weigh_arrays: the particles have {len(particle_offsets) - 1} events, w has {n}")
    if primaries is not None and len(primaries) != n:
        raise ValueError(f"jokrav.weigh_arrays: primary has {len(primaries)} events, w has {n}")

    columns_of_events = ROOT.JOKRAV.JEventColumns(n)
    weights = numpy.empty(n, dtype=numpy.float64)
    status = numpy.empty(n, dtype=numpy.int32)
    try:
        for name, (offsets, contents) in arrays.items():
            (columns_of_events.setW if name == "w" else columns_of_events.setWInfo)(offsets, _buffer(contents),
                                                                                   contents.size)
        if particle_offsets is not None and primaries is not None:
            columns_of_events.setParticles(particle_offsets, *(_buffer(particle_columns[k]) for k in _PARTICLE_COLUMNS),
                                           min(c.size for c in particle_columns.values()), _buffer(primaries))
        if n:
            columns_of_events.getWeights(weighter, weights, status)
    except ROOT.std.exception as error:
        raise ValueError("jokrav.weigh_arrays: " + _message(error)) from None

    if function is None or not takes_flux:
        return weights, status, None
    if particle_offsets is None or primaries is None:
        particle_offsets, primaries = numpy.zeros(n + 1, numpy.int64), numpy.full(n, -1, numpy.int64)
    energy, cos_t, code = _primaries(particle_offsets, primaries, particle_columns)
    return weights, status, (function, energy, cos_t, code)
