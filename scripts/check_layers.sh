#!/usr/bin/env bash
# Checks that no file includes a header of a layer above its own:
#   data/ includes nothing of core/, client/, gd/ (nor of the other components
#   that sit beside or above core);
#   core/ includes nothing of client/, gd/ or audio/;
#   client/ includes nothing of gd/ nor of the engine-side components
#   (render/, audio/, assets/, engine/);
#   audio/ includes nothing of client/, render/ or assets/ (only core and data);
#   the map generators (data/src/map) include nothing of the definition
#   tables (data/src/data): what they need comes in through their options.
# Prints every offending line and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# check <what> <directory> <pattern of forbidden include paths>
check() {
  local what=$1 dir=$2 pattern=$3
  [ -d "$dir" ] || return 0
  local hits
  hits=$(grep -rnE --include='*.hpp' --include='*.cpp' --include='*.h' \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" "$dir" || true)
  if [ -n "$hits" ]; then
    echo "layering: $what" >&2
    echo "$hits" >&2
    status=1
  fi
}

check "data/ must not include core/, client/, gd/, render/, audio/, assets/, engine/ or godot_cpp/" \
  data '(core|client|gd|render|audio|assets|engine|godot_cpp)/'
check "core/ must not include client/, gd/, render/, audio/, assets/, engine/ or godot_cpp/" core \
  '(client|gd|render|audio|assets|engine|godot_cpp)/'
check "client/ must not include gd/, render/, audio/, assets/, engine/ or godot_cpp/" client '(gd|render|audio|assets|engine|godot_cpp)/'
check "data/src/map must not include data/src/data" data/src/map 'data/src/data/'
# The presentation's plain C++ stays engine-free and below the client.
check "render/ must not include client/, gd/, audio/, assets/, engine/ or godot_cpp/" render \
  '(client|gd|audio|assets|engine|godot_cpp)/'
for c in audio assets; do
  check "$c/ must not include client/, gd/, engine/ or godot_cpp/" "$c" '(client|gd|engine|godot_cpp)/'
done
check "audio/ must not include client/, render/ or assets/" audio '(client|render|assets)/'
# Model packs stand on the definitions alone (data/), below every drawing layer.
check "assets/ must not include core/, client/, render/, audio/, gd/ or engine/" assets '(core|client|render|audio|gd|engine)/'
# `cv frames` is the one part of the tool that plays the engine: it loads the
# extension into the engine layer's host and reads what the host recorded,
# as the extension's tests do. Its files (tools/cv/frames*) may include gd/,
# the bindings' headers and the engine's test API; no other tool file may.
tool_hits=$(grep -rlE --include='*.hpp' --include='*.cpp' --include='*.h' \
  "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](gd|engine|godot_cpp)/" tools |
  grep -vE '^tools/cv/frames[^/]*\.(cpp|hpp)$' || true)
if [ -n "$tool_hits" ]; then
  echo "layering: tools/ must not include gd/, engine/ or godot_cpp/ (only tools/cv/frames* may)" >&2
  echo "$tool_hits" >&2
  status=1
fi
check "tools/cv/frames* may include the engine's test API (engine/src/testing/), nothing else of engine/" \
  tools 'engine/(include|src/(variant|core|classes|host|scene))/'
# The engine stand-in stands alone, and the engine-facing classes see only
# the bindings' public headers, never the stand-in's internals or test API
# (their tests, the benchmarks and the fuzz targets may use that API, and
# only that part of the stand-in's sources).
check "engine/ must not include data/, core/, client/, render/, audio/, assets/ or gd/" \
  engine '(data|core|client|render|audio|assets|gd)/'
check "gd/src must not include engine/" gd/src 'engine/'
# Every engine class names the engine's own access struct a friend; only the
# engine defines it, so the extension's sources never name the engine's
# namespaces at all (its tests may, through the test API).
name_hits=$(grep -rnE --include='*.hpp' --include='*.cpp' --include='*.h' \
  '(^|[^[:alnum:]_:])(::)?engine::' gd/src gd/extension 2>/dev/null || true)
if [ -n "$name_hits" ]; then
  echo "layering: gd/src and gd/extension must not name the engine stand-in's own namespaces (engine::)" >&2
  echo "$name_hits" >&2
  status=1
fi
for d in gd/tests bench fuzz; do
  check "$d/ may include the engine's test API (engine/src/testing/), nothing else of engine/" \
    "$d" 'engine/(include|src/(variant|core|classes|host))/'
done
exit $status
