"""A typed program of a user of the package, checked by `mypy --strict` (test_typing.py): each
assert_type fails the check when the type is another, also when it is Any.  It runs as well:

    python typed_example.py EVENT_FILE HEADER_TEXT
"""
from __future__ import annotations

import json
import sys
from pathlib import Path
from typing import assert_type

import numpy
from numpy.typing import NDArray

import jokrav
from jokrav.records import (JSON, Head, JEvtWeight, JHead, JRange_t, JUUID, Record, cut_nu, detector, flux, genvol,
                            simul)


def header_values(path: Path) -> str:
    header = jokrav.read_header(path)
    assert_type(header, JHead)
    assert_type(header["genvol"], genvol)
    assert_type(header["genvol"].numberOfEvents, float)
    assert_type(header["simul"], list[simul])
    assert_type(header["simul"][0].program, str)
    assert_type(header["detector"], list[detector])
    assert_type(header["flux"], list[flux])
    assert_type(header["UUID"], JUUID)
    assert_type(header["cut_nu"], cut_nu)
    assert_type(header["cut_nu"].E, JRange_t)
    assert_type(header["cut_nu"].E.getUpperLimit(), float)
    assert_type(header.genvol, genvol)
    assert_type(header.start_run.run_id, int)
    assert_type(header.get("genvol"), Record | None)
    assert_type(dict(header), dict[str, Record])
    assert_type(header.unknown_tags(), dict[str, str])
    assert_type(header.to_dict(), dict[str, JSON])
    assert_type(len(header), int)
    for name in header:
        assert_type(name, str)

    generic = Head()
    assert_type(generic.get("genvol"), str | None)

    weighter = jokrav.select_weighter(header)
    assert_type(weighter, JEvtWeight)
    assert_type(weighter.getName(), str)
    assert_type(weighter.getNormalisation(), float)

    # at run time the values are what the types say
    assert isinstance(header["genvol"], genvol) and isinstance(header["simul"], list)
    assert isinstance(header["simul"][0].program, str) and isinstance(header["UUID"], JUUID)
    return json.dumps(header.to_dict())


def event_weights(path: Path) -> int:
    file = jokrav.EventFile(path)
    assert_type(file.header, JHead)
    weights, reasons = file.weights()
    assert_type(weights, NDArray[numpy.float64])
    assert_type(reasons, NDArray[numpy.object_])

    arrays = jokrav.weigh_arrays(file.header, [[1.0, 2.0, 3.0], [1.0]], flux="powerlaw:1e-4,2")
    assert_type(arrays, jokrav.Weights)
    assert_type(arrays.weights, NDArray[numpy.float64])
    assert arrays.weights.dtype == numpy.float64 and len(arrays.reasons) == 2
    return len(weights)


if __name__ == "__main__":
    events, text = map(Path, sys.argv[1:])
    print(event_weights(events), len(header_values(text)) > 0)
