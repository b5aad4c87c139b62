"""Timing shared by the benchmark scripts."""
import os
import subprocess
import sys
import tempfile
import time


def time_run(argv):
    """Wall seconds, CPU seconds (user + system) and peak resident bytes of one run of a
    program; exits the script when the program fails."""
    # Standard error goes to a file: a program that prints more than a pipe holds (the model
    # hierarchy benchmark's warnings) would otherwise wait for a reader that waits for it.
    with tempfile.TemporaryFile() as err_file:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err_file)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = 0  # reaped above
        err_file.seek(0)
        err = err_file.read().decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("failed (%d): %s\n%s" % (code, " ".join(argv), err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def converter_and_tokenizer(root, build, no_build):
    """Paths of assetproc and tokenize_only in the build folder; unless no_build, builds them
    first (a fresh folder gets a Release build without the tests; an existing one keeps its
    settings). Exits the script when either is missing."""
    if not no_build:
        fresh = not os.path.exists(os.path.join(build, "CMakeCache.txt"))
        subprocess.run(["cmake", "-S", root, "-B", build] +
                       (["-DCMAKE_BUILD_TYPE=Release", "-DKORDANE_TESTS=OFF"] if fresh else []),
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "-j2", "--target", "assetproc", "tokenize_only"],
                       check=True, stdout=subprocess.DEVNULL)
    assetproc = os.path.join(build, "assetproc")
    tokenizer = os.path.join(build, "bench", "tokenize", "tokenize_only")
    for exe in (assetproc, tokenizer):
        if not os.access(exe, os.X_OK):
            sys.exit("missing %s" % exe)
    return assetproc, tokenizer
