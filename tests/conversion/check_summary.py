#!/usr/bin/env python3
"""Checks what zelmora --no-window --json wrote on standard output.

    check_summary.py SCHEMA < OUTPUT

OUTPUT must be exactly one JSON object on one line that the schema accepts,
and its counts must be those of its accounts' states. Prints each fault and
exits 1 when there is any, 0 otherwise.
"""
import json
import sys

from jsonschema import Draft202012Validator

# The account states each count counts.
COUNTED = {
    "created": {"creada"},
    "existing": {"ya existía", "ya existe"},
    "not_created": {"no creada"},
    "without_password": {"sin contraseña"},
    "to_create": {"por crear"},
}


def faults(schema, text):
    if not text.endswith("\n") or "\n" in text[:-1]:
        yield "not exactly one line: %r" % text[:200]
    try:
        summary = json.loads(text)
    except ValueError as e:
        yield "not JSON: %s" % e
        return
    for error in sorted(Draft202012Validator(schema).iter_errors(summary), key=str):
        yield "%s: %s" % ("/".join(str(p) for p in error.absolute_path) or "(top)", error.message)
    if not isinstance(summary, dict):
        return
    accounts = summary.get("accounts")
    counts = summary.get("counts")
    if isinstance(accounts, list) and isinstance(counts, dict):
        for key, states in COUNTED.items():
            n = sum(1 for a in accounts if isinstance(a, dict) and a.get("state") in states)
            if counts.get(key) != n:
                yield "counts/%s is %r but %d accounts are in %s" % (key, counts.get(key), n, sorted(states))


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    found = list(faults(schema, sys.stdin.buffer.read().decode("utf-8")))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
