#!/usr/bin/env python3
"""Draws the house from its includes and fails on a loop.

Reads every #include "..." of the project's C and C++ sources (the files
git knows, build folders aside) and prints
  (a) the folder graph: each folder and the folders its files include from,
  (b) every folder loop: folders that include from each other, round a ring,
  (c) every circle between files: a file and its header (mesh.cpp with
      mesh.h in the same folder) count as one, so that a.cpp including b.h
      while b.cpp includes a.h is a circle a -> b -> a.
With --calls BUILD it also draws the calls between the project's source
files from the objects of the build folder BUILD (nm): a file calls another
when a symbol its object needs is defined (not weakly: inline functions and
templates are every user's own) by the other's object, outside tests/,
fuzz/ and bench/ (whose stand-ins for the system's open or GL calls are
not the project's own calls), and
  (d) every circle of calls between source files: a.cpp calling into b.cpp
      while b.cpp calls back into a.cpp, whatever headers they share.
It exits 1 when it finds a loop or a circle, 0 otherwise.

An include names a header alone ("mesh.h"); it is found in the includer's
own folder first, then wherever the one header of that name is. Headers
that are not the project's (generated ones such as version.h) are left out.
Here a file calls into another only through that one's header, so the
calls between files follow the includes closely enough for the drawing to
stand for the call graph too; a folder whose several sources share one
header (they call each other through it) shows as one file per source and
the header, and so hides a circle among those sources.

Usage: scripts/house.py [--quiet] [--calls BUILD]
  (--quiet: print only the loops and circles)
"""
import concurrent.futures
import os
import re
import subprocess
import sys

SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def project_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard"], check=True,
                            capture_output=True, text=True).stdout.split("\n")
    return sorted(p for p in listed if SOURCE.search(p) and os.path.isfile(os.path.join(root, p))
                  and not p.split("/")[0].startswith("build"))


def resolve(name, includer, by_name, files):
    """The project file an include names, or None when it is not the project's."""
    here = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if here in files:
        return here
    found = by_name.get(os.path.basename(name), [])
    found = [f for f in found if f.endswith("/" + name) or f == name]
    return found[0] if len(found) == 1 else None


def object_source(obj, build, files):
    """The project source an object of the build was compiled from, or None.

    CMake puts the object of DIR/x.cpp, for a target made in DIR, at
    BUILD/DIR/CMakeFiles/TARGET.dir/x.cpp.o; a source outside DIR is named
    from there with each ".." written "__"."""
    rel = os.path.relpath(obj, build)
    head, sep, tail = rel.partition("/CMakeFiles/")
    if not sep:
        head, sep, tail = "", "", rel[len("CMakeFiles/"):] if rel.startswith("CMakeFiles/") else ""
    target_dir, _, inner = tail.partition(".dir/")
    if not inner.endswith(".o"):
        return None
    inner = "/".join(".." if part == "__" else part for part in inner[:-2].split("/"))
    source = os.path.normpath(os.path.join(head, inner))
    return source if source in files else None


def symbols(obj):
    """The symbols obj defines (strongly) and those it needs, from nm."""
    listed = subprocess.run(["nm", "-P", obj], capture_output=True, text=True).stdout
    defined, needed = set(), set()
    for line in listed.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            needed.add(name)
        elif kind in "TDBRG":
            defined.add(name)
    return defined, needed


def call_graph(build, files):
    """Each project source with an object in build: the sources it calls into."""
    objects = {}
    for folder, _, names in os.walk(build):
        for name in names:
            if name.endswith(".o"):
                source = object_source(os.path.join(folder, name), build, files)
                if source is not None:
                    objects.setdefault(source, []).append(os.path.join(folder, name))
    # nm runs on several objects at once: most of the time is its start.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        listed = dict(zip([o for s in sorted(objects) for o in objects[s]],
                          pool.map(symbols, [o for s in sorted(objects) for o in objects[s]])))
    owner, needs = {}, {}
    for source in sorted(objects):
        needs[source] = set()
        stand_ins = source.split("/")[0] in ("tests", "fuzz", "bench")
        for obj in objects[source]:
            defined, needed = listed[obj]
            if not stand_ins:
                for name in defined:
                    owner.setdefault(name, source)
            needs[source] |= needed
    graph = {}
    for source, needed in needs.items():
        graph[source] = {owner[n] for n in needed if n in owner and owner[n] != source}
    return graph


def unit_of(path, files):
    """A source file and the header of its stem in the same folder are one unit, named by the header."""
    stem, ext = os.path.splitext(path)
    if ext in (".c", ".cc", ".cpp"):
        for header_ext in (".h", ".hpp"):
            if stem + header_ext in files:
                return stem + header_ext
    return path


def rings(graph):
    """The strongly connected parts of graph with more than one node (Tarjan), each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            part = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                part.append(top)
                if top == node:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found)


def one_cycle(graph, part):
    """A closed path through part from its first node, as a list ending where it began."""
    members, start = set(part), part[0]
    path, seen = [start], {start}

    def walk(node):
        for nxt in sorted(graph.get(node, ())):
            if nxt == start and len(path) > 1:
                return True
            if nxt in members and nxt not in seen:
                seen.add(nxt)
                path.append(nxt)
                if walk(nxt):
                    return True
                path.pop()
        return False

    walk(start)
    return path + [start]


def main():
    args = sys.argv[1:]
    quiet = "--quiet" in args
    build = None
    if "--calls" in args:
        at = args.index("--calls")
        if at + 1 >= len(args) or not os.path.isdir(args[at + 1]):
            sys.exit("house: --calls needs a build folder that exists")
        build = os.path.abspath(args[at + 1])
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True, capture_output=True,
                          text=True, cwd=os.path.dirname(os.path.abspath(__file__))).stdout.strip()
    files = project_files(root)
    file_set = set(files)
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)

    folders, units = {}, {}
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
            names = INCLUDE.findall(text.read())
        folder = os.path.dirname(f) or "."
        folders.setdefault(folder, set())
        unit = unit_of(f, file_set)
        units.setdefault(unit, set())
        for name in names:
            target = resolve(name, f, by_name, file_set)
            if target is None:
                continue
            target_folder = os.path.dirname(target) or "."
            if target_folder != folder:
                folders[folder].add(target_folder)
            target_unit = unit_of(target, file_set)
            if target_unit != unit:
                units[unit].add(target_unit)

    if not quiet:
        print("house: the folder graph (each folder: the folders it includes from)")
        for folder in sorted(folders):
            print("  %s: %s" % (folder, ", ".join(sorted(folders[folder])) or "-"))
    folder_loops = rings(folders)
    file_circles = rings(units)
    for part in folder_loops:
        print("house: folder loop: " + " -> ".join(one_cycle(folders, part)))
    for part in file_circles:
        print("house: include circle between files: " + " -> ".join(one_cycle(units, part)))
    print("house: %d folders, %d files; %d folder loops, %d include circles between files"
          % (len(folders), len(files), len(folder_loops), len(file_circles)))
    call_circles = []
    if build is not None:
        calls = call_graph(build, file_set)
        if not quiet:
            print("house: the calls between files (each source: the sources it calls into)")
            for source in sorted(calls):
                print("  %s: %s" % (source, ", ".join(sorted(calls[source])) or "-"))
        call_circles = rings(calls)
        for part in call_circles:
            print("house: circle of calls between files: " + " -> ".join(one_cycle(calls, part)))
        print("house: %d sources with objects in %s; %d circles of calls between files"
              % (len(calls), os.path.relpath(build), len(call_circles)))
    return 1 if folder_loops or file_circles or call_circles else 0


if __name__ == "__main__":
    sys.exit(main())
