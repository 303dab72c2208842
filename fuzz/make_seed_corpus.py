#!/usr/bin/env python3
"""Makes the fuzz targets' seed corpora from the test fixtures.

scan/: a request (17 bytes, see scan_fuzzer.cpp) followed by a slice of a fixture around
its sequence headers -- the first one, and a header cut by a pack header -- each once
reporting only, once patching every field, with and without /all; and the start of each
program and transport stream with /demux. options/: argument lists as the tests and the README use them, split by 00 bytes.
Run from anywhere; it rewrites fuzz/corpus/.
"""
import os
import pathlib

here = pathlib.Path(__file__).resolve().parent
fixtures = here.parent / "tests" / "fixtures"
corpus = here / "corpus"
slice_before, slice_after = 1000, 14000


def request(patch_all, read_choice, patch, demux=False):
    if not patch:
        fields = bytes(16)
    else:
        # /hs=352 /vs=288 /ar=3 /fr=4 /br=1800000 /vbv=40 /cp=1 /pr=5 /lv=10 /ps=1 /cs=2
        fields = (
            (352).to_bytes(2, "little") + (288).to_bytes(2, "little") + bytes([3, 4])
            + (18000).to_bytes(3, "little") + (40).to_bytes(2, "little") + bytes([2, 5, 10, 2, 2])
        )
    return bytes([(1 if patch_all else 0) | (read_choice << 1) | (8 if demux else 0)]) + fields


def write_scan_seeds():
    out = corpus / "scan"
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    for fixture in sorted(fixtures.iterdir()):
        if fixture.suffix not in (".m1v", ".m2v", ".mpg", ".vob", ".ts"):
            continue
        data = fixture.read_bytes()
        offsets = []
        at = data.find(b"\x00\x00\x01\xb3")
        while at >= 0:
            offsets.append(at)
            at = data.find(b"\x00\x00\x01\xb3", at + 1)
        if not offsets:
            continue
        picks = {"first": offsets[0]}
        cut = [o for o in offsets if data[o + 11:o + 14] == b"\x00\x00\x01"]
        if cut:
            picks["cut"] = cut[0]
        for name, offset in picks.items():
            piece = data[max(0, offset - slice_before):offset + slice_after]
            for variant, head in (("report", request(False, 0, False)), ("patch-all", request(True, 1, True)),
                                  ("patch-first", request(False, 3, True))):
                (out / f"{fixture.stem}-{name}-{variant}").write_bytes(head + piece)
        if fixture.suffix in (".mpg", ".vob", ".ts"):
            # /demux reads the container from its first packet on.
            (out / f"{fixture.stem}-demux-patch-all").write_bytes(request(True, 1, True, True) + data[:24000])


def write_option_seeds():
    out = corpus / "options"
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    lists = {
        "report": ["/f=video.mpg", "/log"],
        "patch": ["/f=video.mpg", "/ar=3", "/br=9000000", "/log"],
        "sizes-all": ["/f=video.mpg", "/hs=720", "/vs=576", "/all"],
        "every-field": ["/f=clip.mpg", "/hs=720", "/vs=576", "/ar=3", "/fr=3", "/br=9000000", "/vbv=112",
                        "/cp=0", "/pr=4", "/lv=8", "/ps=1", "/cs=1", "/all", "/log"],
        "number-forms": ["/HS=$2D0", "/vs=x240", "/ar=0x3", "/fr=%11", "/br=&42252200", "/vbv=+0112"],
        "illegal": ["/f=a.mpg", "/hs=4096", "/br=104857300", "/cp=2", "/ps=3", "/pr=9", "/cs=4"],
        "widths": ["/hs=66256", "/vs=70000", "/ar=259", "/cp=255", "/cp=256", "/br=99"],
        "demux": ["/f=clip.vob", "/demux", "/ar=3", "/all"],
        "odd": ["clip.mpg", "/logfile", "/ALL=no", "-f=x", "/x=1", "/hs=720px", "/hs=-720", "/f="],
    }
    for name, arguments in lists.items():
        (out / name).write_bytes(b"\x00".join(a.encode() for a in arguments))


if __name__ == "__main__":
    write_scan_seeds()
    write_option_seeds()
