#!/usr/bin/env python3
"""Writes the seed corpus of palmdb_fuzz: a few tiny, well-formed PalmDB files."""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "corpus" / "palmdb_fuzz"


def palmdb(records, type_creator=b"BOOKMOBI", name=b"book"):
    header = bytearray(78)
    header[0 : len(name)] = name
    header[60:68] = type_creator
    struct.pack_into(">H", header, 76, len(records))
    at = 78 + 8 * len(records) + 2
    entries = b""
    for i, record in enumerate(records):
        entries += struct.pack(">II", at, i * 2)
        at += len(record)
    return bytes(header) + entries + b"\0\0" + b"".join(records)


SEEDS = {
    "empty-list": palmdb([]),
    "one-record": palmdb([b"hello"]),
    "print-replica": palmdb([b"MOBI header", b"%MOP", b"pdf"]),
    "magic-split": palmdb([b"%MO", b"P", b""]),
    "text-db": palmdb([b"\x00\x02" + b"\x00" * 14, b"plain text"], b"TEXtREAd"),
}

OUT.mkdir(parents=True, exist_ok=True)
for name, data in SEEDS.items():
    (OUT / name).write_bytes(data)
