"""The quick comparison of the README's first screen, run as written: its kombalt command twice
under each of two labels, each run in a tmux of its own at 80 x 25, then its kombalt-survey
--from command on the records, $HOME standing for the test's own folder. The ranking must name both labels, the second with its interval over the runs,
and the report must say the records are no survey.
Usage: readme_commands_e2e.py README KOMBALT TOOLS_DIR (status 77: no tmux)"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FIRST_SCREEN = 40


def commands(readme):
    """The shell lines of the first screen's code blocks that run kombalt or kombalt-survey."""
    with open(readme, encoding="utf-8") as f:
        lines = f.readlines()[:FIRST_SCREEN]
    found, fenced = [], False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced and re.match(r"kombalt(-survey)? ", line):
            found.append(shlex.split(line.split("#")[0]))
    return found


def in_tmux(argv, work, socket):
    """Runs argv in a new tmux session of 80 x 25 and waits for it to end; its status."""
    status = os.path.join(work, "status")
    if os.path.exists(status):
        os.unlink(status)
    line = f"{shlex.join(argv)} 2>>{shlex.quote(os.path.join(work, 'err'))}; echo $? > {status}"
    subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                    "-y", "25", "-c", work, line], check=True)
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        if os.path.exists(status) and os.path.getsize(status):
            with open(status) as f:
                return int(f.read())
        time.sleep(0.1)
    raise SystemExit(f"FAIL: {shlex.join(argv)} did not end in 120 s")


def main(readme, kombalt, tools):
    if not shutil.which("tmux"):
        print("SKIP: no tmux")
        return 77
    found = commands(readme)
    run = next((c for c in found if c[0] == "kombalt"), None)
    rank = next((c for c in found if c[0] == "kombalt-survey"), None)
    if not run or not rank or "--label" not in run:
        print(f"FAIL: the first screen has no run and ranking commands: {found}")
        return 1
    socket = f"kombalt-readme-{os.getpid()}"
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory() as work:
        try:
            # A session that holds the server, so that no run's session starts while the last
            # one's server is going away.
            subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-s",
                            "hold", "sleep 600"], check=True)
            start = time.monotonic()
            here = [a.replace("$HOME", work) for a in run[1:]]
            for label in ("first", "second"):
                argv = [kombalt] + here
                argv[argv.index("--label") + 1] = label
                for _ in range(2):
                    status = in_tmux(argv, work, socket)
                    if status != 0:
                        with open(os.path.join(work, "err")) as f:
                            print(f"FAIL: {shlex.join(argv)}: status {status}\n{f.read()}")
                        return 1
            ranked = subprocess.run([os.path.join(tools, rank[0])]
                                    + [a.replace("$HOME", work) for a in rank[1:]], cwd=work,
                                    capture_output=True, text=True, timeout=60)
            took = time.monotonic() - start
        finally:
            subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
        lines = ranked.stdout.splitlines()
        print(ranked.stdout + ranked.stderr)
        if ranked.returncode != 0 or len(lines) != 2:
            print(f"FAIL: the ranking: status {ranked.returncode}")
            return 1
        if not re.fullmatch(r" 1\. (first|second)  taken in 1\.00", lines[0]) or not re.fullmatch(
                r" 2\. (first|second)  taken in \d\.\d\d  .*: \d+\.\d\d× \(\d+\.\d\d–\d+\.\d\d\)",
                lines[1]):
            print("FAIL: not a ranking of both with an interval over their runs")
            return 1
        out = [d for d in os.listdir(work) if d.startswith("kombalt-survey-")]
        with open(os.path.join(work, out[0], "survey.md"), encoding="utf-8") as f:
            if "4 runs (not a survey)" not in f.readline():
                print("FAIL: the report does not say the runs are no survey")
                return 1
    print(f"PASS: the README's quick comparison, 4 runs and a ranking in {took:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:4])))
