#!/usr/bin/env python3
"""Moves game code onto its component's own world, and onto the one component declaration form.

Run from anywhere; it works on the repository it lives in:

    python3 tools/refactor/world-services.py            # rewrite src/game, src/app and the engine's components
    python3 tools/refactor/world-services.py --dry-run  # show what would change, change nothing
    python3 tools/refactor/world-services.py --check    # list what is left of the old forms; exit 1 if any
    python3 tools/refactor/world-services.py --only components tests   # SK_COMPONENT in the tests too
    python3 tools/refactor/world-services.py --only services --world w tests/x/XTest.cpp
                                                        # code holding a World `w`: w.system<Input>().key(...)

Re-runnable: every rewrite produces a form that the next run leaves alone, so running it again (say on
main after merging other branches) changes only code written in the old forms since. Afterwards build
(SKIRMISH_JOBS=3 ./x build), fix what the compiler names by hand, and run clang-format (./x fmt).

The passes, in order:

1. services: static calls that address whichever world is current become calls on the component's own
   world: Input::GetKeyDown("x") -> input().keyDown("x"), TouchInput::GetAxis -> input().touchAxis,
   Physics::Raycast -> physics().raycast, Screen::width() -> display().width(), QualitySettings and
   Cursor -> display(), PlayerPrefs::GetInt -> prefs().getInt, WebClient::Get -> web().get,
   Application::OpenURL/Quit -> application().openURL/quit, AudioListener::volume/pause -> audio().
   The game's own helpers that reached the current world take it first: Feedback::ShowPopup(msg, s) ->
   Feedback::ShowPopup(world(), msg, s), and so Audio::PlaySound, IngameFeedback::Show,
   PopupInfoMessage::Show, AccountUtility::GenerateGuest, PlayerSync::AddToList (see WORLD_FIRST).
2. statics: a WorldStatic read in the current world (`instance.get()`, `instance = x`, `instance->`,
   a bare `instance` converted to its value) becomes `instance.in(world())`. Unqualified names are
   rewritten only in the files of the class that declares them (its header and the files that define
   its members); elsewhere only `Class::name`.
3. components: `const char* typeName() const override { return "X"; }` in class X becomes
   SK_COMPONENT(X); a component class in src/ with neither gets SK_COMPONENT inserted (abstract classes
   and classes used only as bases of others are left alone); `add<X>("X")` in a registry becomes
   `add<X>()`, which only compiles for a type declared with SK_COMPONENT.
4. registration (report only): component types registered by another subsystem's register function
   than the folder they live in, and component types in src/game that no register function adds.

The static forms themselves are gone from the engine, so code written in them no longer compiles;
--check (run by tools/check-tree.sh over src, tests, bench and fuzz) also fails on a definition that
would bring one back, and on World::current() outside the GUI's one use of it.

What it cannot do (the compiler names these; fix them by hand):
- It does not know whether code runs in a component. The rewritten calls use `world()` and the service
  accessors of Component; in a free function, a static member function or a class that is not a
  component (a bot's input source, a helper holding a World&), write `w.system<Input>()` or
  `Class::instance.in(w)` with the world at hand instead, or pass the world in.
- World::current() in game code is only reported (--check): the function needs a World& parameter or
  the component's world(); the callers change with it.
- A component that cannot be copied (a member that is not copyable) fails to compile once it has
  SK_COMPONENT: give the member a copyable form, or a copy constructor that says what a copy takes.
- A local variable or parameter that has the same name as a WorldStatic of the class whose file it is
  in would be rewritten too; the compiler reports the result.
- Moving a registration to the right subsystem's register function is done by hand (pass 4 lists them).
"""

from __future__ import annotations

import argparse
import os
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# Code that runs in components. Code that holds a world instead (tests, tools, benchmarks) is rewritten
# file by file with --world, naming the world it holds.
DEFAULT_ROOTS = ["src/game", "src/app", "src/platform/vehicles", "src/platform/ads"]
COMPONENT_ROOTS = ["src"]  # where every component gets the declaration form
# Types that are never copied as components: an object copy makes its own Transform and copies its values.
NOT_COPIED = {"Transform"}
SOURCE_EXTS = (".h", ".cpp")

# --------------------------------------------------------------------------------------------- pass 1
_S = r"(?<![\w:])"  # not part of a longer name or a qualified one (sk::Input:: is matched separately)
_NS = r"(?:(?:::)?sk::)?"
SERVICE_RULES: list[tuple[str, str]] = []


# The service behind each accessor of Component: outside a component (--world) a call goes to
# `<world>.system<Service>()` instead of the accessor.
SERVICE_OF = {"input": "Input", "physics": "Physics", "display": "Display", "prefs": "PlayerPrefs",
              "web": "WebClient", "application": "Application", "audio": "AudioSystem"}
ACCESSOR_CALL = re.compile(r"(?<![\w.>:])(" + "|".join(SERVICE_OF) + r")\(\)(?=\.)")


def _rule(old: str, new: str) -> None:
    SERVICE_RULES.append((_S + _NS + old, new))


def on_world(code: str, world: str) -> str:
    """input().key( -> world.system<Input>().key( for code that holds a world but is no component."""
    on = world if world.endswith("->") else world + "."  # --world w, or --world "m.world->" for a pointer
    return ACCESSOR_CALL.sub(lambda m: f"{on}system<{SERVICE_OF[m.group(1)]}>()", code)


for name, member in [("GetAxis", "touchAxis"), ("GetKeyDown", "touchKeyDown"), ("GetKeyUp", "touchKeyUp"),
                     ("GetKey", "touchKey"), ("GetMouseButtonDown", "touchMouseButtonDown"),
                     ("GetMouseButtonUp", "touchMouseButtonUp"), ("GetMouseButton", "touchMouseButton")]:
    _rule(rf"TouchInput::{name}\(", f"input().{member}(")
for name, member in [("GetKeyDown", "keyDown"), ("GetKeyUp", "keyUp"), ("GetKey", "key"),
                     ("GetMouseButtonDown", "mouseButtonDown"), ("GetMouseButtonUp", "mouseButtonUp"),
                     ("GetMouseButton", "mouseButton"), ("GetAxisRaw", "axisRaw"), ("GetAxis", "axis"),
                     ("MousePosition", "mousePosition"), ("InputString", "inputString"),
                     ("AnyKeyDown", "anyKeyDown")]:
    _rule(rf"Input::{name}\(", f"input().{member}(")
for name, member in [("Raycast", "raycast"), ("Linecast", "linecast"), ("SphereCast", "sphereCast"),
                     ("CapsuleCast", "capsuleCast"), ("OverlapSphere", "overlapSphere"),
                     ("GetIgnoreCollision", "ignoringCollision"), ("IgnoreCollision", "ignoreCollision"),
                     ("SyncTransforms", "syncTransforms")]:
    _rule(rf"Physics::{name}\(", f"physics().{member}(")
for name, member in [("GetInt", "getInt"), ("GetFloat", "getFloat"), ("GetString", "getString"),
                     ("HasKey", "hasKey"), ("SetInt", "setInt"), ("SetFloat", "setFloat"),
                     ("SetString", "setString"), ("DeleteKey", "deleteKey"), ("DeleteAll", "deleteAll"),
                     ("Save", "save")]:
    _rule(rf"PlayerPrefs::{name}\(", f"prefs().{member}(")
_rule(r"WebClient::Get\(", "web().get(")
_rule(r"WebClient::Post\(", "web().post(")
_rule(r"Application::Quit\(", "application().quit(")
for name, member in [("width", "width"), ("height", "height"), ("fullScreen", "fullScreen"),
                     ("setFullScreen", "setFullScreen"), ("SetResolution", "setResolution"),
                     ("resolutions", "resolutions"), ("currentResolution", "currentResolution")]:
    _rule(rf"Screen::{name}\(", f"display().{member}(")
for name, member in [("GetQualityLevel", "qualityLevel"), ("SetQualityLevel", "setQualityLevel"),
                     ("IncreaseLevel", "increaseQualityLevel"), ("DecreaseLevel", "decreaseQualityLevel"),
                     ("names", "qualityNames")]:
    _rule(rf"QualitySettings::{name}\(", f"display().{member}(")
for name, member in [("lockState", "cursorLock"), ("setLockState", "setCursorLock"),
                     ("visible", "cursorVisible"), ("setVisible", "setCursorVisible")]:
    _rule(rf"Cursor::{name}\(", f"display().{member}(")
_rule(r"AudioListener::volume\(\)", "audio().masterVolume")
_rule(r"AudioListener::pause\(\)", "audio().paused")
_rule(r"AudioListener::setVolume\(", "audio().setMasterVolume(")
_rule(r"AudioListener::setPause\(", "audio().setPaused(")

# Game helpers that reached the current world and now take the world first: Feedback::ShowPopup(msg, s)
# -> Feedback::ShowPopup(world(), msg, s). A call whose first argument already names a world is left.
WORLD_FIRST = ["Feedback::ShowPopup", "Feedback::ClosePopup", "IngameFeedback::Show", "PopupInfoMessage::Show",
               "Audio::PlaySound", "AccountUtility::GenerateGuest", "ServerChose::chooseserverondisconect",
               "PlayerSync::AddToList", "PlayerSync::RemoveToList"]
WORLD_FIRST_CALL = re.compile(_S + r"((?:(?:::)?sk::)?(?:" + "|".join(re.escape(f) for f in WORLD_FIRST) + r"))\(")
NAMES_A_WORLD = re.compile(r"\s*(?:\*?\s*\w*world\w*(?:\(\))?|\*?\s*w|[\w.>-]+(?:\.|->)world\(\)|\*\s*[\w.>-]+(?:\.|->)world)\s*[,)]")


def add_world_first(code: str) -> str:
    def repl(m: re.Match) -> str:
        rest = code[m.end():]
        if NAMES_A_WORLD.match(rest):
            return m.group(0)
        return m.group(1) + ("(world()" if rest.lstrip().startswith(")") else "(world(), ")
    return WORLD_FIRST_CALL.sub(repl, code)


# Application::OpenURL returns a Status that must be looked at: as a statement its result is dropped
# on purpose (the refusal is logged by the service).
OPEN_URL_STATEMENT = re.compile(r"^(\s*)" + _NS + r"Application::OpenURL\(", re.M)
OPEN_URL = re.compile(_S + _NS + r"Application::OpenURL\(")

# What --check reports: the static entry points that addressed whichever world was current (a call, or
# a definition that would bring one back), the namespaces that held them, and World::current() outside
# the one place the immediate-mode GUI needs it (CURRENT_WORLD_ALLOWED).
OLD_EXTRA = [_S + _NS + r"TouchInput::\w+\(", _S + _NS + r"TextMetrics::Line(?:Width|Height)\(",
             _S + _NS + r"Physics::current\(", _S + _NS + r"AudioListener::(?:volume|pause|setVolume|setPause)\(",
             _S + _NS + r"Application::OpenURL\(", r"\bnamespace\s+(?:Screen|QualitySettings|Cursor|TouchInput)\b"]
OLD_SERVICE_FORM = re.compile("|".join([p for p, _ in SERVICE_RULES] + OLD_EXTRA))
CURRENT_WORLD = re.compile(_S + _NS + r"World::current\(")
# World.h/.cpp define it; GuiService.cpp answers the GUI's questions asked outside an OnGUI pass.
CURRENT_WORLD_ALLOWED = {"src/platform/core/World.h", "src/platform/core/World.cpp", "src/platform/gui/GuiService.cpp"}


def code_part(line: str) -> str:
    """The line without a trailing // comment (good enough: our strings rarely hold //)."""
    i = line.find("//")
    return line if i < 0 else line[:i]


def rewrite_services(text: str, world: str | None = None) -> str:
    out = []
    for line in text.splitlines(keepends=True):
        code, comment = line, ""
        i = line.find("//")
        if i >= 0:
            code, comment = line[:i], line[i:]
        code = OPEN_URL_STATEMENT.sub(lambda m: m.group(1) + "(void)application().openURL(", code)
        code = OPEN_URL.sub("application().openURL(", code)
        for pattern, repl in SERVICE_RULES:
            code = re.sub(pattern, repl, code)
        if world:
            code = on_world(code, world)
        elif not re.search(r"^\s*(?:static\s+)?(?:void|bool)\s", code):  # not a declaration
            code = add_world_first(code)
        out.append(code + comment)
    return "".join(out)


# --------------------------------------------------------------------------------------------- pass 2
STATIC_DECL = re.compile(r"WorldStatic<(.+)>\s+(\w+)\s*(?:[;{(]|=)")
CLASS_HEAD = re.compile(r"^\s*(?:class|struct)\s+(\w+)\b[^;]*$", re.M)


class StaticDecl:
    def __init__(self, name: str, owner: str | None, file: Path):
        self.name, self.owner, self.file = name, owner, file


def find_statics(files: list[Path]) -> list[StaticDecl]:
    decls = []
    for f in files:
        text = f.read_text()
        for m in STATIC_DECL.finditer(text):
            line_start = text.rfind("\n", 0, m.start()) + 1
            if "//" in text[line_start:m.start()]:
                continue
            owner = None
            if "static" in text[line_start:m.start()]:
                heads = [h.group(1) for h in CLASS_HEAD.finditer(text, 0, m.start())]
                owner = heads[-1] if heads else None
            decls.append(StaticDecl(m.group(2), owner, f))
    return decls


def rewrite_static_uses(text: str, name: str, qualified: str | None) -> str:
    """Rewrites every use of `name` (or `qualified::name`) that is not already `.in(...)`."""
    if qualified:
        pat = re.compile(r"(?<![\w:.>\"])((?:(?:::)?sk::)?" + re.escape(qualified) + r"::" + re.escape(name) + r")\b")
    else:
        pat = re.compile(r"(?<![\w:.>\"])(" + re.escape(name) + r")\b")
    out = []
    for line in text.splitlines(keepends=True):
        if "WorldStatic<" in line:
            out.append(line)
            continue
        code = code_part(line)
        comment = line[len(code):]
        res, pos = [], 0
        for m in pat.finditer(code):
            rest = code[m.end():]
            if re.match(r"\s*\.\s*in\s*\(", rest) or re.match(r"\s*\(", rest) or re.match(r"\s*::", rest):
                continue
            res.append(code[pos:m.end()])
            get = re.match(r"\s*\.\s*get\s*\(\s*\)", rest)
            res.append(".in(world())")
            pos = m.end() + (get.end() if get else 0)
        res.append(code[pos:])
        out.append("".join(res) + comment)
    return "".join(out)


def class_files(owner: str, header: Path, files: list[Path]) -> set[Path]:
    """The header of a class and the files that define its members."""
    own = {header}
    defines = re.compile(r"^[\w:<>,\s*&]*\b" + re.escape(owner) + r"::~?\w+\s*\(", re.M)
    for f in files:
        if f.suffix == ".cpp" and defines.search(f.read_text()):
            own.add(f)
    return own


def rewrite_statics(files: list[Path], decls: list[StaticDecl], changed: dict[Path, str]) -> None:
    for d in decls:
        for f in files:
            text = changed.get(f, f.read_text())
            if d.owner:
                new = rewrite_static_uses(text, d.name, d.owner)
                if f in class_files(d.owner, d.file, files) or f.stem == d.owner:
                    new = rewrite_static_uses(new, d.name, None)
            elif f == d.file:
                new = rewrite_static_uses(text, d.name, None)
            else:
                continue
            if new != text:
                changed[f] = new


# --------------------------------------------------------------------------------------------- pass 3
CLASS_DEF = re.compile(r"^([ \t]*)(class|struct)\s+(\w+)\s*(?:final\s*)?:(?!:)\s*([^{;]*?)\s*\{", re.M)
MANUAL_NAME = re.compile(r"^([ \t]*)const char\* typeName\(\) const override \{\s*return \"(\w+)\";\s*\}[ \t]*\n", re.M)
PURE = re.compile(r"\)\s*(?:const\s*)?(?:override\s*)?=\s*0\s*;")
ACCESS = re.compile(r"^\s*(public|protected|private)\s*:", re.M)


def class_body(text: str, open_brace: int) -> tuple[int, int]:
    depth, i = 1, open_brace + 1
    while depth and i < len(text):
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        i += 1
    return open_brace + 1, i - 1


def component_graph(files: list[Path]) -> tuple[dict[str, list[str]], dict[str, list[tuple[Path, int]]]]:
    bases: dict[str, list[str]] = {}
    where: dict[str, list[tuple[Path, int]]] = {}
    for f in files:
        text = f.read_text()
        for m in CLASS_DEF.finditer(text):
            names = [b.strip().split()[-1].split("::")[-1].split("<")[0] for b in m.group(4).split(",") if b.strip()]
            bases.setdefault(m.group(3), []).extend(names)
            where.setdefault(m.group(3), []).append((f, m.start()))
    return bases, where


def is_component(name: str, bases: dict[str, list[str]], seen: frozenset = frozenset()) -> bool:
    if name == "Component":
        return True
    return any(b not in seen and is_component(b, bases, seen | {name}) for b in bases.get(name, []))


def access_before(body: str, pos: int, keyword: str) -> str:
    found = [m.group(1) for m in ACCESS.finditer(body, 0, pos)]
    return found[-1] if found else ("private" if keyword == "class" else "public")


def rewrite_components(files: list[Path], component_files: set[Path], changed: dict[Path, str]) -> None:
    all_files = sorted(set(files) | component_files)
    bases, _ = component_graph(all_files)
    used_as_base = {b for bs in bases.values() for b in bs}
    for f in all_files:
        text = changed.get(f, f.read_text())
        edits = []  # (start, end, replacement), applied from the back
        for m in CLASS_DEF.finditer(text):
            name, keyword, indent = m.group(3), m.group(2), m.group(1)
            if name == "Component" or name in NOT_COPIED or not is_component(name, bases):
                continue
            start, end = class_body(text, m.end() - 1)
            body = text[start:end]
            if re.search(r"SK_COMPONENT\(\s*" + re.escape(name) + r"\s*\)", body):
                continue
            manual = [x for x in MANUAL_NAME.finditer(body) if x.group(2) == name]
            if manual:
                x = manual[0]
                access = access_before(body, x.start(), keyword)
                repl = f"{x.group(1)}SK_COMPONENT({name})\n"
                if access != "public":
                    repl += f"{indent}{access}:\n"
                edits.append((start + x.start(), start + x.end(), repl))
                continue
            if f not in component_files or PURE.search(body) or name in used_as_base:
                continue
            if "typeName() const override" in body or "cloneComponent() const override" in body:
                continue  # a hand-written form the pass does not understand: reported by --check
            first = ACCESS.match(body.lstrip("\n"))
            repl = f"\n{indent}    SK_COMPONENT({name})"
            if keyword == "class" and not (first and first.group(1) == "public"):
                repl += f"\n{indent}private:"
            edits.append((start, start, repl))
        for s, e, r in sorted(edits, reverse=True):
            text = text[:s] + r + text[e:]
        if edits:
            changed[f] = text


REGISTRY_ADD = re.compile(r"((?:\bregistry\(\)|\bregistry|\br)\.add<)(\w+)>\(\"(\w+)\"\)")


def rewrite_registrations(files: list[Path], changed: dict[Path, str]) -> None:
    for f in files:
        text = changed.get(f, f.read_text())
        new = REGISTRY_ADD.sub(lambda m: f"{m.group(1)}{m.group(2)}>()" if m.group(2) == m.group(3) else m.group(0),
                               text)
        if new != text:
            changed[f] = new


# --------------------------------------------------------------------------------------------- pass 4
REGISTER_FN = re.compile(r"void\s+(register\w*Components)\s*\(\s*ComponentRegistry&\s*\w*\s*\)\s*\{")
ADD_ANY = re.compile(r"\.add<(\w+)>\(")


def report_registration(component_files: set[Path]) -> list[str]:
    files = sorted(component_files)
    bases, where = component_graph(files)
    registered: dict[str, list[Path]] = {}
    notes = []
    for f in files:
        text = f.read_text()
        for m in REGISTER_FN.finditer(text):
            start, end = class_body(text, m.end() - 1)
            for a in ADD_ANY.finditer(text[start:end]):
                registered.setdefault(a.group(1), []).append(f)
    for t, regs in sorted(registered.items()):
        homes = {p.parent for p, _ in where.get(t, [])}
        for r in regs:
            if homes and r.parent not in homes and r.name != "GameComponents.cpp":
                home = ", ".join(sorted(str(h.relative_to(ROOT)) for h in homes))
                notes.append(f"registration: {t} (in {home}) is registered by {r.relative_to(ROOT)}")
            if r.name == "GameComponents.cpp" and homes and all(h != r.parent for h in homes):
                notes.append(f"registration: {t} is registered in {r.relative_to(ROOT)}, not by its subsystem")
    used_as_base = {b for bs in bases.values() for b in bs}
    for t, places in sorted(where.items()):
        for p, _ in places:
            rel = p.relative_to(ROOT)
            if (str(rel).startswith("src/game/") and p.suffix == ".h" and is_component(t, bases)
                    and t != "Component" and t not in registered and t not in used_as_base):
                notes.append(f"registration: {t} ({rel}) is registered by no subsystem")
    return notes


# --------------------------------------------------------------------------------------------- driver
def sources(roots: list[str]) -> list[Path]:
    out = []
    for r in roots:
        base = ROOT / r
        if base.is_file():  # a single file (say a test whose world has one name throughout)
            out.append(base)
            continue
        for dp, _, fs in os.walk(base):
            out.extend(Path(dp) / f for f in fs if f.endswith(SOURCE_EXTS))
    return sorted(out)


def check(roots: list[str]) -> list[str]:
    found = []
    for f in sources(roots):
        rel = str(f.relative_to(ROOT))
        for n, line in enumerate(f.read_text().splitlines(), 1):
            code = code_part(line)
            if OLD_SERVICE_FORM.search(code) or (CURRENT_WORLD.search(code) and rel not in CURRENT_WORLD_ALLOWED):
                found.append(f"{rel}:{n}: {line.strip()}")
    return found


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dry-run", action="store_true", help="print the files that would change")
    ap.add_argument("--check", action="store_true", help="report old forms left in game code; exit 1 if any")
    ap.add_argument("--only", choices=["services", "statics", "components"], action="append",
                    help="run only these passes (tests: --only components tests)")
    ap.add_argument("--world", metavar="EXPR",
                    help="code that is no component: calls go to EXPR.system<Service>() (tests: --world w)")
    ap.add_argument("roots", nargs="*", help=f"folders to rewrite (default: {' '.join(DEFAULT_ROOTS)})")
    args = ap.parse_args()
    roots = args.roots or DEFAULT_ROOTS
    if args.world and (args.only is None or set(args.only) != {"services"}):
        ap.error("--world goes with --only services (the other passes are for components)")

    if args.check:
        left = check(roots)
        for line in left:
            print(line)
        return 1 if left else 0

    passes = set(args.only or ["services", "statics", "components"])
    files = sources(roots)
    component_files = set(sources(COMPONENT_ROOTS))
    changed: dict[Path, str] = {}
    if "services" in passes:
        for f in files:
            text = f.read_text()
            new = rewrite_services(text, args.world)
            if new != text:
                changed[f] = new
    if "statics" in passes:
        # WorldStatic declarations anywhere in src/ (game code also reads the engine's).
        rewrite_statics(files, find_statics(sources(["src"])), changed)
    if "components" in passes:
        rewrite_components(files, component_files, changed)
        rewrite_registrations(files, changed)

    for f in sorted(changed):
        print(("would change " if args.dry_run else "changed ") + str(f.relative_to(ROOT)))
        if not args.dry_run:
            f.write_text(changed[f])
    for note in report_registration(component_files):
        print(note)
    for line in check(roots):
        print("left for a hand: " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
