#!/usr/bin/env bash
# Configures the build folder of one preset of CMakePresets.json, quietly:
# scripts/configure.sh PRESET [CMAKE ARGUMENTS...]. A folder configured
# before with another generator (the Makefiles of older checkouts; the
# presets use Ninja) cannot be configured again, so it is removed first,
# with a line that says so.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:?usage: scripts/configure.sh PRESET [CMAKE ARGUMENTS...]}
shift

# The preset's folder and generator, its own or inherited.
read -r dir generator < <(python3 - "$preset" <<'PY'
import json, sys
presets = {p["name"]: p for p in json.load(open("CMakePresets.json"))["configurePresets"]}
def field(name, key):
    p = presets[name]
    if key in p:
        return p[key]
    for parent in ([p["inherits"]] if isinstance(p.get("inherits"), str) else p.get("inherits", [])):
        value = field(parent, key)
        if value:
            return value
    return ""
if sys.argv[1] not in presets:
    sys.exit("configure.sh: no preset '%s' in CMakePresets.json" % sys.argv[1])
print(field(sys.argv[1], "binaryDir").replace("${sourceDir}/", ""), field(sys.argv[1], "generator") or "Unix Makefiles")
PY
)
cache=$dir/CMakeCache.txt
if [ -f "$cache" ] && ! grep -q -x "CMAKE_GENERATOR:INTERNAL=$generator" "$cache"; then
  echo "configure.sh: $dir/ was configured with $(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache"), the preset uses $generator: removing it" >&2
  rm -rf "$dir"
fi
cmake --preset "$preset" "$@" >/dev/null
