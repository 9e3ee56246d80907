#!/usr/bin/env bash
# Checks of the tree that the compiler does not make: paths that would collide on a case-insensitive
# file system, includes that cross the layers the wrong way, code reaching whichever world is current,
# and formatting. Exits 1 on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
complain() { printf 'check-tree: %s\n' "$*" >&2; status=1; }

# 1. No two paths that differ only by case (a checkout on macOS or Windows would keep one of them).
dups=$(git ls-files | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
[ -z "$dups" ] || complain "paths that differ only by case: $dups"

# 2. Layers: the engine never reaches up into the game, the servers or the front-ends; the game and
#    the servers never reach each other or the front-ends; only the engine and the servers include the
#    libraries they wrap (the game reads JSON content through the content reader, never the parser).
check_includes() { # folder pattern message
    local hits
    hits=$(git grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" -- "$1" 2>/dev/null)
    [ -z "$hits" ] || complain "$3:"$'\n'"$hits"
}
check_includes 'src/platform' 'game/|services/|app/' 'the engine includes the game, a server or the front-ends'
check_includes 'src/game' 'services/|app/' 'the game includes a server or the front-ends'
check_includes 'src/services' 'game/|app/' 'a server includes the game or the front-ends'
check_includes 'src/game' 'nlohmann/|btBulletDynamicsCommon|BulletCollision/|BulletDynamics/|LinearMath/|enet/|sqlite3|curl/|SDL|GL/|glad|httplib|sodium|hiredis|libpq|stb_' \
    'the game includes a wrapped library directly (it goes through src/platform)'

# 3. One way to reach a world's services: through a named world (a component's input(), physics(),
#    display(), prefs(), ...; elsewhere world.system<Input>() on the World& at hand). The static entry
#    points that addressed whichever world was current (Input::GetKey, TouchInput::, Physics::Raycast,
#    Physics::current, Screen::, QualitySettings::, Cursor::, PlayerPrefs::GetInt, WebClient::Get,
#    Application::Quit, AudioListener::volume, TextMetrics::LineWidth) are gone and may not come back,
#    neither as calls nor as definitions; World::current() is read only where the immediate-mode GUI
#    needs it (Gui::answering in src/platform/gui/GuiService.cpp). The rewrite tool that moved code onto
#    the named form also finds what is left of the old one.
if command -v python3 >/dev/null; then
    old=$(python3 tools/refactor/world-services.py --check src tests bench fuzz)
    [ -z "$old" ] || complain "code that reaches whichever world is current (tools/refactor/world-services.py rewrites most):"$'\n'"$old"
else
    complain "python3 is missing (needed for the world-services check)"
fi

# 4. Formatting: clang-format is the layout (./x fmt applies it).
if command -v clang-format >/dev/null; then
    drift=$(git ls-files -z '*.h' '*.cpp' | xargs -0 -r clang-format --dry-run 2>&1 | grep -oE '^[^: ]+\.(h|cpp):[0-9]+:[0-9]+: warning' | cut -d: -f1 | sort -u)
    [ -z "$drift" ] || complain "files that drifted from clang-format (run ./x fmt):"$'\n'"$drift"
else
    complain "clang-format is missing (./x fmt installs it)"
fi

[ $status -eq 0 ] && echo "check-tree: paths, layers, world services and formatting are clean"
exit $status
