"""Checks JSON lines read from standard input against a JSON Schema and prints JSON: how many
lines there were and the problems found, one text each ("line 3: ...").

    check_lines.py SCHEMA.json

Debian's python3-jsonschema loads only in Debian's own interpreter: run it with /usr/bin/python3.
"""
import json
import sys

import jsonschema


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as file:
        schema = json.load(file)
    validator = jsonschema.Draft202012Validator(schema)
    problems = []
    count = 0
    for number, text in enumerate(sys.stdin.read().split("\n"), start=1):
        if text == "":
            continue
        count += 1
        try:
            line = json.loads(text)
        except json.JSONDecodeError as error:
            problems.append(f"line {number}: not JSON: {error}")
            continue
        problems.extend(f"line {number}: {error.message}" for error in validator.iter_errors(line))
    json.dump({"lines": count, "problems": problems}, sys.stdout)


main()
