#!/usr/bin/env python3
"""Reads a ZIP archive with Python's zipfile and prints what it holds.

zip_manifest.py ARCHIVE [FOLDER]

First line: "testzip ok", or "testzip bad NAME" for the first entry whose
CRC-32 does not match. Then one line per entry, in the central directory's
order, fields separated by one blank:

  name in hex (its bytes as stored), 1 for a folder else 0, size, CRC-32 in
  hex, general purpose flags in hex, DOS time as YYYY-MM-DDTHH:MM:SS, offset
  of the local header, extended timestamp's modification time ("-" when
  there is none), external attributes in hex, and with FOLDER: "same" when
  the entry's bytes equal FOLDER/name, "differs" when not, "-" for folders
  and for files over 1 GiB (their CRC-32 is checked by testzip).

Exit status 0 when the archive could be read, 1 with the reason on stderr.
"""

import os
import struct
import sys
import zipfile

CHUNK = 1 << 20
COMPARED_UP_TO = 1 << 30


def stored_name(info: zipfile.ZipInfo) -> bytes:
    if info.flag_bits & 0x800:
        return info.filename.encode("utf-8")
    return info.filename.encode("cp437")


def modified_time(extra: bytes) -> str:
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        body = extra[at + 4:at + 4 + size]
        if tag == 0x5455 and size >= 5 and body[0] & 1:
            return str(struct.unpack_from("<I", body, 1)[0])
        at += 4 + size
    return "-"


def same_bytes(archive: zipfile.ZipFile, info: zipfile.ZipInfo, path: str) -> str:
    if info.is_dir() or info.file_size > COMPARED_UP_TO:
        return "-"
    try:
        with archive.open(info) as member, open(path, "rb") as original:
            while True:
                a = member.read(CHUNK)
                b = original.read(CHUNK)
                if a != b:
                    return "differs"
                if not a:
                    return "same"
    except OSError:
        return "differs"


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 1
    folder = os.fsencode(sys.argv[2]) if len(sys.argv) == 3 else None
    try:
        with zipfile.ZipFile(sys.argv[1]) as archive:
            bad = archive.testzip()
            print("testzip ok" if bad is None else f"testzip bad {bad}")
            for info in archive.infolist():
                name = stored_name(info)
                fields = [
                    name.hex(),
                    "1" if info.is_dir() else "0",
                    str(info.file_size),
                    f"{info.CRC:08x}",
                    f"{info.flag_bits:x}",
                    "%04d-%02d-%02dT%02d:%02d:%02d" % info.date_time,
                    str(info.header_offset),
                    modified_time(info.extra),
                    f"{info.external_attr:x}",
                ]
                if folder is not None:
                    fields.append(same_bytes(archive, info, os.fsdecode(os.path.join(folder, name))))
                print(" ".join(fields))
    except (OSError, zipfile.BadZipFile, zipfile.LargeZipFile) as error:
        print(f"cannot read {sys.argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
