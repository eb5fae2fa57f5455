"""Reads the run headers of a ROOT file with ROOT alone, without this project's libraries, as
a program that never heard of them would, and writes what it found as JSON:

    python read_without_library.py FILE OUT.json

- "classes": the classes whose descriptions the file carries (its streamer-info list);
- "libraries": the libraries loaded at the end (to show that none of the project's was);
- "headers": per key holding a Head or a JOKRAV::JHead: its class, whether ROOT had a
  dictionary for it, and the tag map of its generic part, read through the map's own class.
ROOT's dump of every typed header goes to standard output (the typed values).
"""
import json
import sys
import warnings

warnings.filterwarnings("ignore", message=r"\s*This distribution of ROOT is in alpha stage", category=UserWarning)
import ROOT  # noqa: E402
import cppyy  # noqa: E402

path, out = sys.argv[1:]
file = ROOT.TFile.Open(path)
if not file or file.IsZombie():
    sys.exit(f"cannot open {path}")
result = {"classes": sorted(str(info.GetName()) for info in file.GetStreamerInfoList()), "headers": {}}
tag_map = ROOT.TClass.GetClass("map<string,string>")
for key in file.GetListOfKeys():
    name, class_name = str(key.GetName()), str(key.GetClassName())
    if class_name not in ("Head", "JOKRAV::JHead"):
        continue
    described = ROOT.TClass.GetClass(class_name)
    address = key.ReadObjectAny(described)
    tags = cppyy.bind_object(cppyy.ll.cast["uintptr_t"](address) + described.GetBaseClassOffset(tag_map),
                             "std::map<std::string,std::string>")
    result["headers"][name] = {"class": class_name, "dictionary": bool(described.IsLoaded()),
                               "tags": {str(tag): str(text) for tag, text in tags}}
    if class_name == "JOKRAV::JHead":
        described.Dump(address, True)
result["libraries"] = str(ROOT.gSystem.GetLibraries())
with open(out, "w") as stream:
    json.dump(result, stream)
