"""Reading and checking the catalogue's message data.

Shared by the build's generator and the coverage tool. Every problem found is reported
as "<file>: key "<key>": <what is wrong>" so a translator sees at once what to fix;
all problems of a run are collected before giving up.
"""

import json
import os
import re

AREAS = ["general", "connection", "account", "shop", "referral", "support"]
KINDS = ["getter", "method", "plural"]
PARAM_TYPES = ["int", "text"]
PLURAL_FORMS = ["zero", "one", "two", "few", "many", "other"]

# (code, class) in the order of the catalogue data. zh_SG derives from zh.
LOCALES = [
    ("ar", "ArabicCatalogue"), ("bn", "BengaliCatalogue"), ("de", "GermanCatalogue"),
    ("en", "EnglishCatalogue"), ("es", "SpanishCatalogue"), ("fa", "PersianCatalogue"),
    ("fil", "FilipinoCatalogue"), ("fr", "FrenchCatalogue"), ("hi", "HindiCatalogue"),
    ("id", "IndonesianCatalogue"), ("it", "ItalianCatalogue"), ("ja", "JapaneseCatalogue"),
    ("jv", "JavaneseCatalogue"), ("km", "KhmerCatalogue"), ("ko", "KoreanCatalogue"),
    ("ms", "MalayCatalogue"), ("my", "BurmeseCatalogue"), ("pt", "PortugueseCatalogue"),
    ("ru", "RussianCatalogue"), ("ta", "TamilCatalogue"), ("te", "TeluguCatalogue"),
    ("th", "ThaiCatalogue"), ("tr", "TurkishCatalogue"), ("ur", "UrduCatalogue"),
    ("vi", "VietnameseCatalogue"), ("zh_SG", "SimplifiedChineseCatalogue"),
    ("zh", "TraditionalChineseCatalogue"),
]
LOCALE_CODES = [c for c, _ in LOCALES]
# Where a locale's missing texts come from; everything ends in English.
FALLBACK = {"zh_SG": "zh"}

IDENT = re.compile(r"^[a-z][A-Za-z0-9]*$")
PLACEHOLDER = re.compile(r"\{([^{}]*)\}")
# Line breaks are data; any other control character is a paste accident.
BAD_CONTROL = re.compile(r"[\x00-\x09\x0b-\x1f\x7f]")


class DataErrors(Exception):
    def __init__(self, errors):
        super().__init__("\n".join(errors))
        self.errors = errors


class Report:
    def __init__(self, root):
        self.root = root
        self.errors = []
        self.warnings = []

    def rel(self, path):
        if self.root in ("", "/"):
            return os.path.abspath(path)
        try:
            return os.path.relpath(path, self.root)
        except ValueError:
            return path

    def error(self, path, key, what):
        where = self.rel(path) + (f': key "{key}"' if key is not None else "")
        self.errors.append(f"{where}: {what}")

    def warn(self, path, key, what):
        where = self.rel(path) + (f': key "{key}"' if key is not None else "")
        self.warnings.append(f"{where}: {what}")


def _no_duplicates(path, report):
    def hook(pairs):
        seen = {}
        for k, v in pairs:
            if k in seen:
                report.error(path, k, "appears twice in the file")
            seen[k] = v
        return seen
    return hook


def read_json(path, report):
    try:
        raw = open(path, "rb").read()
    except OSError as e:
        report.error(path, None, f"cannot be read ({e.strerror})")
        return None
    if raw.startswith(b"\xef\xbb\xbf"):
        report.error(path, None, "starts with a byte-order mark; save it as UTF-8 without one")
        return None
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        report.error(path, None, f"is not valid UTF-8 (byte {e.start})")
        return None
    try:
        return json.loads(text, object_pairs_hook=_no_duplicates(path, report))
    except json.JSONDecodeError as e:
        report.error(path, None, f"is not valid JSON: {e.msg} at line {e.lineno} column {e.colno}")
        return None


class Message:
    def __init__(self, index, key, kind, params, area):
        self.index = index
        self.key = key
        self.kind = kind
        self.params = params  # [(name, type)]
        self.area = area

    @property
    def param_names(self):
        return [n for n, _ in self.params]


def read_schema(path, report):
    data = read_json(path, report)
    messages = []
    if data is None:
        return messages
    if not isinstance(data, list):
        report.error(path, None, "must be a JSON array of message rows")
        return messages
    seen = set()
    for row in data:
        if not isinstance(row, dict) or not isinstance(row.get("key"), str):
            report.error(path, None, f"row {row!r} has no key")
            continue
        key = row["key"]
        ok = True
        if not IDENT.match(key):
            report.error(path, key, "is not a lower-camel identifier")
            ok = False
        if key in seen:
            report.error(path, key, "is listed twice")
            ok = False
        seen.add(key)
        extra = set(row) - {"key", "kind", "params", "area"}
        if extra:
            report.error(path, key, f"unknown fields {sorted(extra)}")
        kind = row.get("kind")
        if kind not in KINDS:
            report.error(path, key, f"kind {kind!r} is not one of {KINDS}")
            ok = False
        area = row.get("area")
        if area not in AREAS:
            report.error(path, key, f"area {area!r} is not one of {AREAS}")
            ok = False
        params = []
        for p in row.get("params", []):
            name, ptype = (p.get("name"), p.get("type")) if isinstance(p, dict) else (None, None)
            if not isinstance(name, str) or not IDENT.match(name) or ptype not in PARAM_TYPES:
                report.error(path, key, f"parameter {p!r} needs a name and a type of {PARAM_TYPES}")
                ok = False
                continue
            if name in [n for n, _ in params]:
                report.error(path, key, f'parameter "{name}" is listed twice')
                ok = False
            params.append((name, ptype))
        if kind == "getter" and params:
            report.error(path, key, "a getter takes no parameters")
            ok = False
        if kind == "method" and not params:
            report.error(path, key, "a method needs parameters (or kind getter)")
            ok = False
        if kind == "plural" and params != [("count", "int")]:
            report.error(path, key, 'a plural message takes exactly one parameter "count" of type int')
            ok = False
        if ok:
            messages.append(Message(len(messages), key, kind, params, area))
    return messages


def check_text(path, key, text, allowed, report):
    """Checks one text against the placeholders it may hold. Returns True when sound."""
    if not isinstance(text, str):
        report.error(path, key, "the text must be a JSON string")
        return False
    if BAD_CONTROL.search(text):
        report.error(path, key, 'holds a control character (only "\\n" line breaks are allowed)')
        return False
    used = PLACEHOLDER.findall(text)
    bad = [u for u in used if u not in allowed]
    if bad:
        if allowed:
            want = ", ".join("{" + a + "}" for a in allowed)
            report.error(path, key, f"unknown placeholder {{{bad[0]}}} (the message takes {want})")
        else:
            report.error(path, key, f"placeholder {{{bad[0]}}} in a message without parameters")
        return False
    stray = PLACEHOLDER.sub("", text)
    if "{" in stray or "}" in stray:
        report.error(path, key, "holds an unmatched brace")
        return False
    missing = [a for a in allowed if a not in used]
    if missing:
        report.error(path, key, f"placeholder {{{missing[0]}}} is missing from the text")
        return False
    return True


class Catalogue:
    def __init__(self, messages):
        self.messages = messages
        self.by_key = {m.key: m for m in messages}
        self.plurals = [m for m in messages if m.kind == "plural"]
        self.texts = {}    # code -> {key: text}
        self.forms = {}    # code -> {key: {form: text}}
        self.files = []    # every file read, for build dependencies


def read_locale_file(path, code, area, cat, report):
    data = read_json(path, report)
    if data is None:
        return
    if not isinstance(data, dict):
        report.error(path, None, 'must be a JSON object of "key": "text"')
        return
    texts = cat.texts.setdefault(code, {})
    for key, text in data.items():
        msg = cat.by_key.get(key)
        if msg is None:
            report.error(path, key, "unknown key (not in messages.json)")
            continue
        if msg.kind == "plural":
            report.error(path, key, f"is a plural message; its forms belong in plurals/{code}.json")
            continue
        if msg.area != area:
            report.error(path, key, f"belongs to area {msg.area}, so to {msg.area}.json")
            continue
        if check_text(path, key, text, msg.param_names, report):
            texts[key] = text


def read_plural_file(path, code, cat, report):
    data = read_json(path, report)
    if data is None:
        return
    if not isinstance(data, dict):
        report.error(path, None, "must be a JSON object of plural keys to their forms")
        return
    sets = cat.forms.setdefault(code, {})
    for key, forms in data.items():
        msg = cat.by_key.get(key)
        if msg is None:
            report.error(path, key, "unknown key (not in messages.json)")
            continue
        if msg.kind != "plural":
            report.error(path, key, f"is a {msg.kind}, not a plural message")
            continue
        if not isinstance(forms, dict):
            report.error(path, key, "the forms must be a JSON object")
            continue
        bad = [f for f in forms if f not in PLURAL_FORMS]
        if bad:
            report.error(path, key, f'"{bad[0]}" is not a plural form; use {", ".join(PLURAL_FORMS)}')
            continue
        if "other" not in forms:
            report.error(path, key, 'has no "other" form')
            continue
        good = True
        for form, text in forms.items():
            # A form may leave the number out ("Expired", unit words).
            if not isinstance(text, str):
                report.error(path, key, f'form "{form}" must be a JSON string')
                good = False
                continue
            used = PLACEHOLDER.findall(text)
            if used and not all(u == "count" for u in used):
                bad_ph = next(u for u in used if u != "count")
                report.error(path, key, f'form "{form}": unknown placeholder {{{bad_ph}}} (only {{count}})')
                good = False
            elif not check_text(path, key, text, ["count"] if used else [], report):
                good = False
        if good:
            sets[key] = dict(forms)


def load(data_dir, report, product_names=None):
    """Reads messages.json, locales/<code>/<area>.json and plurals/<code>.json."""
    cat = Catalogue(read_schema(os.path.join(data_dir, "messages.json"), report))
    cat.files.append(os.path.join(data_dir, "messages.json"))
    if report.errors:
        return cat
    locales_dir = os.path.join(data_dir, "locales")
    for entry in sorted(os.listdir(locales_dir)) if os.path.isdir(locales_dir) else []:
        path = os.path.join(locales_dir, entry)
        if not os.path.isdir(path):
            report.error(path, None, "is not a locale folder")
            continue
        if entry not in LOCALE_CODES:
            report.error(path, None, f"is not a catalogue locale (one of {' '.join(LOCALE_CODES)})")
            continue
        for name in sorted(os.listdir(path)):
            fpath = os.path.join(path, name)
            area = name[:-5] if name.endswith(".json") else None
            if area not in AREAS:
                report.error(fpath, None, f"is not an area file (one of {', '.join(a + '.json' for a in AREAS)})")
                continue
            cat.files.append(fpath)
            read_locale_file(fpath, entry, area, cat, report)
    plurals_dir = os.path.join(data_dir, "plurals")
    for name in sorted(os.listdir(plurals_dir)) if os.path.isdir(plurals_dir) else []:
        fpath = os.path.join(plurals_dir, name)
        code = name[:-5] if name.endswith(".json") else None
        if code not in LOCALE_CODES:
            report.error(fpath, None, "is not the plural file of a catalogue locale")
            continue
        cat.files.append(fpath)
        read_plural_file(fpath, code, cat, report)

    # The product name is a build setting; the data may repeat it but not contradict it.
    for code, name in (product_names or {}).items():
        texts = cat.texts.setdefault(code, {})
        given = texts.get("appName")
        if given is not None and given != name:
            report.warn(os.path.join(locales_dir, code, "general.json"), "appName",
                        f'"{given}" differs from the product name "{name}" of the build, which wins')
        if "appName" in cat.by_key:
            texts["appName"] = name

    english = cat.texts.get("en", {})
    for m in cat.messages:
        if m.kind == "plural":
            if m.key not in cat.forms.get("en", {}):
                report.error(os.path.join(plurals_dir, "en.json"), m.key, "English needs the forms of every plural message")
        elif m.key not in english:
            report.error(os.path.join(locales_dir, "en", m.area + ".json"), m.key, "English needs a text for every message")
    return cat


def resolve(cat, code, key):
    """The text a locale shows for a getter or method: its own, else along the fallback chain."""
    while code is not None:
        text = cat.texts.get(code, {}).get(key)
        if text is not None:
            return text, code
        code = FALLBACK.get(code, "en" if code != "en" else None)
    return None, None
