#!/usr/bin/env python3
"""Checks that each Windows program given carries our application manifest.

Reads the PE file's resource directory: there must be exactly one RT_MANIFEST
resource, with id 1 (the one Windows reads when it starts the program), and
its XML must set the active code page to UTF-8. Prints one line per program
and exits 1 when any of them fails.

Usage: code_page_manifest_test.py EXE...
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
PROCESS_MANIFEST_ID = 1
SETTINGS_2019 = "http://schemas.microsoft.com/SMI/2019/WindowsSettings"


class BadFile(Exception):
    pass


def unpack(fmt, data, offset):
    try:
        return struct.unpack_from("<" + fmt, data, offset)
    except struct.error as error:
        raise BadFile(f"truncated at offset {offset}") from error


def resources(image):
    """(type, name, language, bytes) for every resource of the PE image."""
    (pe_offset,) = unpack("I", image, 0x3C)
    if image[:2] != b"MZ" or image[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise BadFile("not a PE file")
    coff = pe_offset + 4
    section_count, optional_size = unpack("H12xH", image, coff + 2)
    optional = coff + 20
    (magic,) = unpack("H", image, optional)
    directories = {0x10B: 96, 0x20B: 112}.get(magic)
    if directories is None:
        raise BadFile(f"unknown optional header magic {magic:#x}")
    resource_rva, _ = unpack("II", image, optional + directories + 2 * 8)
    if resource_rva == 0:
        return []

    sections = []
    for i in range(section_count):
        header = optional + optional_size + 40 * i
        virtual_size, rva, raw_size, raw_offset = unpack("IIII", image, header + 8)
        sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def file_offset(rva):
        for start, size, raw in sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise BadFile(f"RVA {rva:#x} lies in no section")

    root = file_offset(resource_rva)
    found = []

    def walk(directory, path):
        named, numbered = unpack("HH", image, directory + 12)
        for i in range(named + numbered):
            key, target = unpack("II", image, directory + 16 + 8 * i)
            # Names that are strings are kept as their offset: ours are ids.
            key = ("name", key & 0x7FFFFFFF) if key & 0x80000000 else key
            if target & 0x80000000:
                if len(path) == 2:
                    raise BadFile("resource tree deeper than type/name/language")
                walk(root + (target & 0x7FFFFFFF), path + [key])
            else:
                if len(path) != 2:
                    raise BadFile("resource data above the language level")
                data_rva, size = unpack("II", image, root + target)
                start = file_offset(data_rva)
                found.append((path[0], path[1], key, image[start:start + size]))

    walk(root, [])
    return found


def check(path):
    """An empty string when the program is right, else what is wrong."""
    with open(path, "rb") as file:
        image = file.read()
    manifests = [r for r in resources(image) if r[0] == RT_MANIFEST]
    if len(manifests) != 1:
        return f"{len(manifests)} RT_MANIFEST resources, not 1"
    _, name, _, text = manifests[0]
    if name != PROCESS_MANIFEST_ID:
        return f"the manifest has id {name}, not {PROCESS_MANIFEST_ID}"
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return f"the manifest is not XML: {error}"
    pages = [e.text for e in root.iter(f"{{{SETTINGS_2019}}}activeCodePage")]
    if pages != ["UTF-8"]:
        return f"activeCodePage settings {pages}, not ['UTF-8']"
    return ""


def main(paths):
    if not paths:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    failed = False
    for path in paths:
        try:
            problem = check(path)
        except (OSError, BadFile) as error:
            problem = str(error)
        print(f"{path}: {problem or 'one manifest, active code page UTF-8'}")
        failed = failed or bool(problem)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
