"""The baseline of bench_Commands' weight_vs_uproot: the weights of the events of one bRelGan
or VOSBIR production without a flux, read by uproot and computed by NumPy, with no code of
this project.  Prints the sum of the weights of all files (repr), then the number of events and
the number of those that cannot be weighted.

    python3 weigh_uproot.py FILE...

The files are one production: its normalisation is 1 / N / T with N the sum of the generated
events of the headers (the last number of genvol) and T the header's tgen when positive, else
1.  The weight of an event is w5 when it has 5 weights, else N(evt) x w3, N(evt) = w4 when it
has 4 weights and w4 is positive and finite, else the normalisation; events with fewer than 3
weights, or whose weight is not finite, are not weighted.
"""
import sys

import awkward
import numpy
import uproot


def header(path):
    with uproot.open(path) as file:
        return dict(file["Head"].member("map<string,string>").items())


def main(paths):
    headers = [header(path) for path in paths]
    generated = sum(float(h["genvol"].split()[4]) for h in headers)
    seconds = float(headers[0]["tgen"].split()[0]) if "tgen" in headers[0] else 0.0
    normalisation = 1.0 / generated / (seconds if seconds > 0.0 else 1.0)
    total = 0.0
    events = 0
    failed = 0
    for path in paths:
        with uproot.open(path) as file:
            w = file["events"]["Evt/w"].array()
        count = awkward.to_numpy(awkward.num(w))
        lists = awkward.to_numpy(awkward.fill_none(awkward.pad_none(w, 5, clip=True), numpy.nan))
        w3, w4, w5 = lists[:, 2], lists[:, 3], lists[:, 4]
        own = (count >= 4) & (w4 > 0.0) & numpy.isfinite(w4)
        with numpy.errstate(invalid="ignore", over="ignore"):
            weight = numpy.where(count >= 5, w5, numpy.where(own, w4, normalisation) * w3)
        good = (count >= 3) & numpy.isfinite(weight)
        total += float(numpy.sum(weight[good]))
        events += len(count)
        failed += int(len(count) - numpy.count_nonzero(good))
    print(repr(total), events, failed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
