"""Runs one command inside a terminal for kombalt-survey: writes its own process id and group
first (the survey ends that group, never processes found by a pattern), then the command's exit
status, each file whole (written aside, then renamed).

Usage: runner.py PID_FILE DONE_FILE LOG_FILE -- COMMAND [ARGUMENT]...
"""
import os
import subprocess
import sys


def write_whole(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) < 5 or argv[3] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    pid_file, done_file, log_file, command = argv[0], argv[1], argv[2], argv[4:]
    write_whole(pid_file, f"{os.getpid()} {os.getpgrp()}\n")
    with open(log_file, "wb") as log:
        try:
            status = subprocess.call(command, stderr=log)
        except OSError as e:
            log.write(f"{command[0]}: {e.strerror}\n".encode("utf-8", "replace"))
            status = 127
    write_whole(done_file, f"{status}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
