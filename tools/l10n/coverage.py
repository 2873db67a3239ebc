#!/usr/bin/env python3
"""Prints, per locale, how many messages have a text of their own.

    coverage.py [--data app/l10n/data] [--same-as-english]

A plural message counts when the locale's plural file gives its forms. With
--same-as-english it also lists the texts that equal the English text without an entry
in same_as_english.json allowing it (brand words, codes, "one text for all locales").
Exits 1 when the data does not pass the generator's checks.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import l10ndata  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def product_names():
    """The build's product names (cmake/ProductNames.cmake), which stand in for appName."""
    import re
    path = os.path.join(HERE, "..", "..", "cmake", "ProductNames.cmake")
    try:
        text = open(path, encoding="utf-8").read()
    except OSError:
        return {}
    names = dict(re.findall(r'set\(VANTOREL_NAME_(\w+) "([^"]*)"', text))
    codes = {"LATIN": "en", "HANT": "zh", "HANS": "zh_SG"}
    return {codes[k]: v for k, v in names.items() if k in codes}


def load_allowed(path):
    """{"*": [keys allowed in every locale], "<code>": [keys] or {key: why it is the language's own word}}"""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except FileNotFoundError:
        return {}
    return {code: set(keys) for code, keys in data.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--data", default=os.path.join(HERE, "..", "..", "app", "l10n", "data"))
    ap.add_argument("--same-as-english", action="store_true")
    ap.add_argument("--allow", default=os.path.join(HERE, "same_as_english.json"))
    ap.add_argument("--strict", action="store_true", help="exit 1 when a text equals English without a note")
    args = ap.parse_args()

    report = l10ndata.Report("/")
    cat = l10ndata.load(args.data, report, product_names())
    if report.errors:
        for e in report.errors:
            print(f"l10n: error: {e}", file=sys.stderr)
        return 1
    total = len(cat.messages)
    allowed = load_allowed(args.allow)
    english = cat.texts.get("en", {})
    print(f"{'locale':<7} {'own':>5} {'of':>5} {'missing':>8}")
    for code in l10ndata.LOCALE_CODES:
        texts = cat.texts.get(code, {})
        forms = cat.forms.get(code, {})
        own = sum(1 for m in cat.messages if (m.key in forms if m.kind == "plural" else m.key in texts))
        print(f"{code:<7} {own:>5} {total:>5} {total - own:>8}")
    if args.same_as_english:
        free = allowed.get("*", set())
        unexplained = 0
        for code in l10ndata.LOCALE_CODES:
            if code == "en":
                continue
            ok = free | allowed.get(code, set())
            same = [k for k, t in cat.texts.get(code, {}).items() if t == english.get(k) and k not in ok]
            unexplained += len(same)
            if same:
                print(f"\n{code}: {len(same)} text(s) equal to English without a note allowing it")
                for k in same:
                    print(f"  {k}: {english[k]!r}")
        if args.strict and unexplained:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
