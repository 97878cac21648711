"""Runs a check and holds its exit code and output to what a case expects.

Usage: expect.py --exit N [+PATTERN | -PATTERN ...] -- COMMAND ...
+PATTERN: a regular expression the output must match; -PATTERN: one it must not.
"""
import re
import subprocess
import sys


def main(argv):
    split = argv.index('--')
    opts, command = argv[:split], argv[split + 1:]
    code = int(opts[opts.index('--exit') + 1])
    patterns = opts[2:]
    run = subprocess.run(command, capture_output=True, text=True)
    output = run.stdout + run.stderr
    print(output)
    failures = []
    if run.returncode != code:
        failures.append(f'exit code {run.returncode}, expected {code}')
    for p in patterns:
        found = re.search(p[1:], output, re.M)
        if p.startswith('+') and not found:
            failures.append(f'output does not show: {p[1:]}')
        if p.startswith('-') and found:
            failures.append(f'output shows: {p[1:]}')
    for f in failures:
        print('FAILED:', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
