"""The ending of the glTF test scripts: every failure on a line of its own, then the verdict."""


def verdict(failures):
    """Prints the failures and PASS or FAIL with their number; the script's exit code."""
    for f in failures:
        print("FAIL:", f)
    print("%s: %d failures" % ("FAIL" if failures else "PASS", len(failures)))
    return 1 if failures else 0
