#!/usr/bin/env python3
"""Lists the files that bring in a forbidden header, directly or through the headers they include.

includes.py HEADER[,HEADER...] FILE... prints, for each FILE whose includes reach one of the
HEADERs (named as in an angle or quoted include), the chain that reaches it. Quoted includes are
followed: first beside the including file, then from each folder of the source tree's include
roots. Exit status 0 always; the output is what breaks the rule.
"""
import os
import re
import sys

ROOTS = [".", "resize", "qt", "win32", "testkit", "bench", "tests/core"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def resolve(name, beside):
    for folder in [beside] + ROOTS:
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def chain_to(path, forbidden, seen):
    """The include chain from path to a forbidden header, or None."""
    if path in seen:
        return None
    seen.add(path)
    for kind, name in includes(path):
        if name in forbidden:
            return [path, name]
        if kind == '"':
            found = resolve(name, os.path.dirname(path))
            if found:
                rest = chain_to(found, forbidden, seen)
                if rest:
                    return [path] + rest
    return None


def main():
    forbidden = set(sys.argv[1].split(","))
    for path in sys.argv[2:]:
        chain = chain_to(os.path.normpath(path), forbidden, set())
        if chain:
            print(" -> ".join(chain))


if __name__ == "__main__":
    main()
