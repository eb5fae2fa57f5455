"""The library's header classes as Python sees them, with what Python users expect of them.

A typed header (:class:`JHead`) is a read-only mapping of its valid records, in member order::

    >>> import jokrav
    >>> header = jokrav.read_header("examples/header.txt")
    >>> len(header), list(header)[:3], "genvol" in header, "seed" in header
    (13, ['start_run', 'UUID', 'XSecFile'], True, False)
    >>> header["genvol"]
    genvol(zmin=-117.2, zmax=539.5, r=705.7, volume=8.4e+08, numberOfEvents=123456789)
    >>> header["simul"][1].program
    'photon-tracker'
    >>> print(header["UUID"])
    5d2a8f3e-1c4b-4e6a-9f7d-2b8c0e1a3f45
    >>> header.unknown_tags()
    {'seed': '20261222'}
    >>> header.to_dict()["cut_nu"]
    {'E': {'lower': 100.0, 'upper': 100000000.0}, 'cosT': {'lower': -1.0, 'upper': 1.0}}

The list records (``detector``, ``physics``, ``simul``, ``flux``) are lists, even of one
element; the records are the header's own objects (a change of a record's member changes the
header).  A tag of the header text that names no record is no key of the mapping: it is in
``header.unknown_tags()``.  A generic header (:class:`Head`) is a mapping of its texts.

The classes are the C++ classes of the library (``JOKRAV::JHead``, ``JOKRAV::genvol``, ...);
their texts read as ``str``, and records, identifiers and ranges print their values.
"""
from __future__ import annotations

import decimal
import math
from collections.abc import Iterator, Mapping
from typing import Any, Union

from . import ROOT

__all__ = ["Head", "JHead", "JUUID", "JRange_t", "Vec", "Evt", "Particle", "JEvtWeight", "StdVector", "MEMBERS",
           "LIST_RECORDS", "RECORD_CLASSES"]

Head = ROOT.Head
JHead = ROOT.JOKRAV.JHead
JUUID = ROOT.JLANG.JUUID
JRange_t = ROOT.JOKRAV.JRange_t
Vec = ROOT.Vec
Evt = ROOT.Evt
Particle = ROOT.Particle
JEvtWeight = ROOT.JOKRAV.JEvtWeight
StdVector = ROOT.std.vector

#: The tags of the header's members, in declaration order (start_run first, end_event last).
MEMBERS: tuple[str, ...] = tuple(str(tag) for tag in JHead.getTags())
_MEMBER_SET = frozenset(MEMBERS)


def _class_of(name: str) -> Any:
    """The Python class of a C++ class named with its namespace ("JOKRAV::genvol")."""
    scope = ROOT
    for part in name.split("::"):
        scope = getattr(scope, part)
    return scope


def _members() -> tuple[dict[str, Any], frozenset[str]]:
    """The class of every member of JHead, by tag, from ROOT's description of the class, and the
    tags of the list members (a std::vector of records)."""
    classes: dict[str, Any] = {}
    lists = set()
    for member in ROOT.TClass.GetClass("JOKRAV::JHead").GetListOfDataMembers():
        name, kind = str(member.GetName()), str(member.GetTypeName())
        if name not in _MEMBER_SET:
            continue
        if kind.startswith("vector<"):
            lists.add(name)
            kind = kind[len("vector<"):-1]
        classes[name] = _class_of(kind)
    return classes, frozenset(lists)


#: The class of the record of each member, by tag (of its elements for a list member).
RECORD_CLASSES: dict[str, Any]
#: The members that are lists of records.
LIST_RECORDS: frozenset[str]
RECORD_CLASSES, LIST_RECORDS = _members()


def _record_names() -> dict[str, Any]:
    """The record classes and their bases of the library (String, cut, generator), by name."""
    found: dict[str, Any] = {}
    for cls in RECORD_CLASSES.values():
        for owner in cls.__mro__:
            if getattr(owner, "__cpp_name__", "").startswith("JOKRAV::"):
                found[owner.__name__] = owner
    return found


globals().update(_record_names())

#: A record of a header, as header[name] gives it (a list of records for a list member).
Record = Union[tuple(list[cls] if tag in LIST_RECORDS else cls for tag, cls in RECORD_CLASSES.items())]
#: Plain Python values of to_dict(), ready for json.dumps.
JSON = Union[None, bool, int, float, str, list[Any], dict[str, Any]]


# --- numbers and values -----------------------------------------------------------------------

def number_text(value: float) -> str:
    """The shortest text of a real that reads back as the same double, in the form of the
    library's own texts (C++ ``std::to_chars``): fixed or scientific, whichever is shorter
    (fixed when they are as long), ``2e+05``, ``123456789``, ``-117.2``, ``1e-05``."""
    value = float(value)
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    sign, digits, exponent = decimal.Decimal(repr(value)).as_tuple()
    assert isinstance(exponent, int)
    figures = list(digits)
    while len(figures) > 1 and figures[-1] == 0:
        figures.pop()
        exponent += 1
    text = "".join(str(d) for d in figures)
    if text == "0":
        return "-0" if sign else "0"
    n = len(text)
    power = exponent + n - 1
    scientific = text[0] + ("." + text[1:] if n > 1 else "") + ("e-" if power < 0 else "e+") + f"{abs(power):02d}"
    if exponent >= 0:
        fixed = str(int(abs(value)))  # a whole number in full, as printf's %f writes it
    elif -exponent >= n:
        fixed = "0." + "0" * (-exponent - n) + text
    else:
        fixed = text[:n + exponent] + "." + text[n + exponent:]
    return ("-" if sign else "") + (fixed if len(fixed) <= len(scientific) else scientific)


def _fields(cls: Any) -> tuple[tuple[str, str], ...]:
    """The public data members of a record class (its bases' included) with their C++ types."""
    described = ROOT.TClass.GetClass(cls.__cpp_name__)
    return tuple((str(m.GetName()), str(m.GetTypeName())) for m in described.GetListOfAllPublicDataMembers()
                 if not m.Property() & ROOT.kIsStatic)


_FIELDS: dict[Any, tuple[tuple[str, str], ...]] = {}


def fields(record: Any) -> tuple[str, ...]:
    """The names of the members of a record (of the library's record classes), in declaration order."""
    cls = type(record)
    if cls not in _FIELDS:
        _FIELDS[cls] = _fields(cls)
    return tuple(name for name, _ in _FIELDS[cls])


def to_value(value: Any) -> Any:
    """A record, an identifier, a range or a list of records as plain Python values, ready for
    ``json.dumps``: a record a dict of its members, a range ``{"lower": ..., "upper": ...}``,
    the identifier its text, lists lists, numbers int or float, texts str."""
    if isinstance(value, (bool, int, float, str)):
        return value
    if isinstance(value, JUUID):
        return str(value)
    if isinstance(value, JRange_t):
        return {"lower": float(value.getLowerLimit()), "upper": float(value.getUpperLimit())}
    if isinstance(value, (list, tuple)) or type(value).__name__.startswith("vector<"):
        return [to_value(element) for element in value]
    if type(value).__name__ == "string":  # a std::string that was not converted
        return str(value)
    return {name: to_value(getattr(value, name)) for name in fields(value)}


def _value_repr(value: Any) -> str:
    if isinstance(value, bool):
        return repr(value)
    if isinstance(value, float):
        return number_text(value)
    return repr(value)


def _record_repr(self: Any) -> str:
    """The record's class and its members: ``genvol(zmin=-117.2, zmax=539.5, ...)``."""
    members = ", ".join(f"{name}={_value_repr(getattr(self, name))}" for name in fields(self))
    return f"{type(self).__name__}({members})"


def _range_repr(self: Any) -> str:
    return f"JRange_t({number_text(self.getLowerLimit())}, {number_text(self.getUpperLimit())})"


def _uuid_repr(self: Any) -> str:
    return f"JUUID('{self.toString()}')"


def _uuid_str(self: Any) -> str:
    return str(self.toString())


def _text_member(cls: Any, name: str) -> None:
    """Makes the std::string member `name` of a class read as str (it is written as before); the
    member's property is set once, on the class that declares it."""
    for owner in cls.__mro__:
        member = owner.__dict__.get(name)
        if isinstance(member, property):
            return
        if member is not None and type(member).__name__ == "CPPDataMember":
            break
    else:
        raise ImportError(f"jokrav: no data member {name} of {cls.__name__}")

    def get_text(self: Any) -> str:
        return str(member.__get__(self, type(self)))

    def set_text(self: Any, value: str) -> None:
        member.__set__(self, value)

    setattr(owner, name, property(get_text, set_text, doc=f"{name} (a text)"))


def _words(self: Any) -> list[str]:
    """The words of the text: the maximal runs of characters that are not white space."""
    return [str(word) for word in _cpp_words(self)]


_cpp_words = ROOT.JOKRAV.String.getWords

for _cls in set(RECORD_CLASSES.values()) - {JUUID}:
    _cls.__repr__ = _record_repr
    _cls.__str__ = _record_repr
    for _name, _kind in _fields(_cls):
        if _kind == "string":
            _text_member(_cls, _name)
ROOT.JOKRAV.String.getWords = _words
JRange_t.__repr__ = _range_repr
JRange_t.__str__ = _range_repr
JUUID.__repr__ = _uuid_repr
JUUID.__str__ = _uuid_str


# --- the generic header: a mapping of its texts ----------------------------------------------

def _has_key(header: Any, name: str) -> bool:
    return bool(header.find(name) != header.end())


def _tag_items(header: Any) -> Iterator[tuple[str, str]]:
    position, end = header.begin(), header.end()
    while position != end:
        entry = position.__deref__()
        yield str(entry.first), str(entry.second)
        position.__preinc__()


def _head_iter(self: Any) -> Iterator[str]:
    """The tags, in the map's order."""
    return (tag for tag, _ in _tag_items(self))


def _head_getitem(self: Any, tag: str) -> str:
    """The text of a tag."""
    if isinstance(tag, str):
        position = self.find(tag)
        if position != self.end():
            return str(position.__deref__().second)
    raise KeyError(tag)


def _head_contains(self: Any, tag: object) -> bool:
    return isinstance(tag, str) and _has_key(self, tag)


def _head_len(self: Any) -> int:
    return int(self.size())


def _head_tags(self: Any) -> dict[str, str]:
    """The header's tag map (every key, valid records and unknown tags alike, in key order) as a
    dict; a list record's key holds the text of its last element."""
    return dict(_tag_items(self))


def _head_repr(self: Any) -> str:
    count = int(self.size())
    return f"<Head {count} tag" + ("" if count == 1 else "s") + ">"


def _head_str(self: Any) -> str:
    """The generic header as `jokrav print -g` shows it."""
    out = ROOT.std.ostringstream()
    ROOT.JOKRAV.printGeneric(out, self)
    return str(out.str())


def _bool(self: Any) -> bool:
    return len(self) > 0


def _read_only(self: Any, *args: Any) -> None:
    raise TypeError(f"a {type(self).__name__} is read only through []: change its records' members"
                    " (header.genvol.numberOfEvents = ...), or its map through the C++ methods")


Head.__iter__ = _head_iter
Head.__getitem__ = _head_getitem
Head.__contains__ = _head_contains
Head.__len__ = _head_len
Head.__bool__ = _bool
Head.keys = Mapping.keys
Head.items = Mapping.items
Head.values = Mapping.values
Head.get = Mapping.get
Head.tags = _head_tags
Head.to_dict = _head_tags
Head.__repr__ = _head_repr
Head.__str__ = _head_str
Mapping.register(Head)


# --- the typed header: a mapping of its valid records ----------------------------------------

_cpp_is_valid = JHead.is_valid


def _contains(self: Any, name: object) -> bool:
    """Whether ``name`` is a valid record of the header."""
    return isinstance(name, str) and name in _MEMBER_SET and _has_key(self, name)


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
    return (name for name in MEMBERS if _has_key(self, name))


def _len(self: Any) -> int:
    """The number of valid records."""
    return sum(1 for name in MEMBERS if _has_key(self, name))


def _getitem(self: Any, name: str) -> Any:
    """The record ``name`` when it is valid (a list of records for a list member)."""
    if isinstance(name, str) and name in _MEMBER_SET:
        if not _has_key(self, name):
            raise KeyError(f"record {name!r} is not valid in this header")
        value = getattr(self, name)
        return list(value) if name in LIST_RECORDS else value
    if isinstance(name, str) and _has_key(self, name):
        raise KeyError(f"{name!r} is a tag that the header does not know, no record: header.unknown_tags()[{name!r}]")
    raise KeyError(name)


def _unknown_tags(self: Any) -> dict[str, str]:
    """The tags that name no record, with their texts, in key order."""
    return {tag: text for tag, text in _tag_items(self) if tag not in _MEMBER_SET}


def _to_dict(self: Any) -> dict[str, Any]:
    """The valid records as plain Python values, ready for ``json.dumps`` (see :func:`to_value`)."""
    return {name: to_value(self[name]) for name in self}


def _repr(self: Any) -> str:
    """One line: run number (when start_run is valid), number of valid records, identifier (when valid)."""
    parts = []
    if _has_key(self, "start_run"):
        parts.append(f"run {self.start_run.run_id}")
    count = len(self)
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
JHead.__len__ = _len
JHead.__bool__ = _bool
JHead.__getitem__ = _getitem
JHead.__setitem__ = _read_only
JHead.__delitem__ = _read_only
JHead.unknown_tags = _unknown_tags
JHead.to_dict = _to_dict
JHead.__repr__ = _repr
JHead.__str__ = _str
