#!/usr/bin/env bash
# End-to-end checks in a real terminal: tmux runs the program in a pane of a given size,
# send-keys types, capture-pane reads the screen, and the pane's termios and modes are compared
# before and after every way out.
# Usage: tmux_e2e.sh SCENARIO KOMBALT TERMINAL_CHECK JSON_CHECK
set -u
scenario=$1 kombalt=$2 check=$3 json_check=${4:-}
work=$(mktemp -d)
# Each start gets a tmux server of its own: a server being killed never meets the next one.
runs=0
sock="kombalt-e2e-$$-$runs"
export TERM=xterm-256color
printf 'set -g status off\nset -g escape-time 0\n' > "$work/tmux.conf"

t() { tmux -L "$sock" -f "$work/tmux.conf" "$@"; }
cleanup() { t kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

screen() { t capture-pane -p -t "${1:-e2e}" 2>/dev/null; }
fail() {
  echo "FAIL ($scenario): $*"
  echo "--- screen:"
  screen
  exit 1
}

# start W H PROGRAM [ARGS]: runs the program in a fresh W x H pane of a new tmux server; its pid,
# exit status and the termios before and after go to files. The pane's shell has job control,
# as a user's has: a program stopped from outside gets a file "stopped" and is taken up again
# with fg once the file "go" appears. With $limit set, the program runs under ulimit -f $limit.
start() {
  t kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="kombalt-e2e-$$-$runs"
  launch e2e "$work" "$@"
  pid=$(cat "$work/pid")
}

# launch SESSION DIR W H PROGRAM [ARGS]: the same in a session of the running server, with its
# files in DIR.
launch() {
  local name=$1 dir=$2 w=$3 h=$4
  shift 4
  rm -f "$dir"/{pid,status,before,after,stopped,go,while-stopped,stdout,stderr}
  cat > "$dir/run.sh" <<SCRIPT
set -m
cd "$work"
trap "" INT QUIT
stty -g > "$dir/before"
${limit:+ulimit -f $limit}
sh -c 'echo \$\$ > "$dir/pid"; exec "\$@" > "$dir/stdout" 2> "$dir/stderr"' sh "\$@"
s=\$?
if [ \$s -eq 148 ] || [ \$s -eq 147 ]; then
  stty -g > "$dir/while-stopped"
  echo stopped > "$dir/stopped"
  while [ ! -e "$dir/go" ]; do sleep 0.05; done
  fg > /dev/null
  s=\$?
fi
echo \$s > "$dir/status"
stty -g > "$dir/after"
exec sleep 600
SCRIPT
  t new-session -d -s "$name" -x "$w" -y "$h" bash "$dir/run.sh" "$@"
  local i
  for ((i = 0; i < 100; i++)); do [ -s "$dir/pid" ] && return 0; sleep 0.05; done
  fail "the program did not start"
}

wait_file() {  # NAME SECONDS
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    [ -s "$work/$1" ] && return 0
    sleep 0.05
  done
  return 1
}

wait_screen() {  # TEXT [SECONDS]
  local i
  for ((i = 0; i < ${2:-5} * 20; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed '$1'"
}

finished() {  # EXPECTED_STATUS [DIR SESSION]: the run ended so, and left the terminal as it found it
  local dir=${2:-$work} session=${3:-e2e}
  local i
  for ((i = 0; i < 180 * 20; i++)); do [ -s "$dir/after" ] && break; sleep 0.05; done
  [ -s "$dir/after" ] || fail "the program did not end"
  local status
  status=$(cat "$dir/status")
  [ "$status" = "$1" ] || fail "exit status $status, expected $1: $(cat "$dir/stderr")"
  cmp -s "$dir/before" "$dir/after" || fail "termios changed: $(cat "$dir/before") -> $(cat "$dir/after")"
  local h
  h=$(t display -p -t "$session" '#{pane_height}')
  local flags
  flags=$(t display -p -t "$session" '#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower} #{alternate_on}')
  [ "$flags" = "1 1 0 $((h - 1)) 0" ] || fail "terminal modes left set: cursor wrap top bottom alt = $flags"
}

# records_ok FILE LINES [REPEAT]: the JSON lines parse, every method measured, and each record's
# figures follow from its own samples and kept marks (the tools' statistics).
records_ok() {
  "$json_check" "$@" || return 1
  [ -z "${KOMBALT_RECORD_FIGURES:-}" ] || python3 "$KOMBALT_RECORD_FIGURES" "$1"
}

cpu_ticks() {  # utime + stime of the program, in clock ticks
  awk '{print $14 + $15}' "/proc/$pid/stat"
}

idle_for_two_seconds() {  # WHAT: the program's CPU time over two idle seconds stays under 1 %
  local a b
  a=$(cpu_ticks)
  sleep 2
  b=$(cpu_ticks)
  local hz
  hz=$(getconf CLK_TCK)
  # under 1 % of 2 s
  [ $(((b - a) * 100 * 100)) -lt $((2 * hz * 100)) ] || fail "$1: $((b - a)) ticks of CPU in 2 s"
}

key_shows() {  # KEY... EXPECTED
  local expected=${*: -1}
  t send-keys -t e2e "${@:1:$#-1}"
  wait_screen "$expected"
}

# rates UNIT: the two values of the result box's line with that unit, Direct then Bios.
rates() {
  screen | grep -oE "[0-9]+$1" | sed "s|$1||" | head -2 | tr '\n' ' '
}

# A whole run in a W x H pane: Enter at the prompt, both methods measured, a key at the result
# box, the final screen with the boxes at the top left and the cursor on row 17.
whole_run() {
  local option=${3:-}
  start "$1" "$2" "$kombalt" $option
  wait_screen "OK? YES NO"
  t send-keys -t e2e Enter
  wait_screen "その他のキーで終了" 180
  local chars lines
  chars=$(rates "字/秒") lines=$(rates "行/秒")
  [ "$(echo $chars | wc -w)" = 2 ] && [ "$(echo $lines | wc -w)" = 2 ] || fail "rates not found: chars $chars, lines $lines"
  set -- $chars $lines
  case "$option" in
    /BIOS) [ "$1" = 0 ] && [ "$3" = 0 ] && [ "$2" -gt 0 ] && [ "$4" -gt 0 ] || fail "/BIOS: $chars / $lines" ;;
    /VRAM) [ "$2" = 0 ] && [ "$4" = 0 ] && [ "$1" -gt 0 ] && [ "$3" -gt 0 ] || fail "/VRAM: $chars / $lines" ;;
    *) for v in $chars $lines; do [ "$v" -gt 0 ] || fail "a rate of 0: chars $chars, lines $lines"; done ;;
  esac
  if [ -n "${comment:-}" ]; then
    t send-keys -t e2e F
    wait_screen "コメント"
    t send-keys -t e2e -l "$comment"
    t send-keys -t e2e Enter
  else
    t send-keys -t e2e x
  fi
  finished 0
  screen | sed -n 1p | grep -q "^┌" || fail "the boxes are not at the top left"
  screen | sed -n 15p | grep -qF "端末の測定、ありがとうございました" || fail "no credit line on row 14"
  screen | sed -n 14p | grep -qF "[F]" && fail "the file prompt was not blanked"
  echo "rates: chars $chars lines $lines"
}

case "$scenario" in
  run80x24) whole_run 80 24 ;;
  run80x25) whole_run 80 25 ;;
  run132x43) whole_run 132 43 ;;
  batch)
    # No key at all: the whole run, the final screen, one JSON line with both methods measured.
    start 80 25 "$kombalt" --batch --json out.jsonl
    finished 0
    screen | sed -n 15p | grep -qF "端末の測定、ありがとうございました" || fail "no final screen"
    screen | sed -n 18p | grep -qF "full-screen scroll" || fail "no per-test line on row 17"
    records_ok "$work/out.jsonl" 1 || fail "out.jsonl: $(cat "$work/out.jsonl")"
    grep -qF '"multiplexer":"tmux"' "$work/out.jsonl" || fail "the run in tmux is not marked"
    grep -qF "kombalt: side-by-side scroll" "$work/stderr" || fail "no summary on stderr"
    grep -qF "kombalt: inside tmux: its answers are the multiplexer's" "$work/stderr" ||
      fail "the summary does not say whose answers timed the run"
    # The optimised program writes faster than tmux takes its bytes in: every part is bound by
    # the terminal (the sanitizer build, several times slower, may bind the short ones itself).
    # Paging BIOS, a write a row, comes near the writer's pace in tmux (busy 0.7 on a quiet
    # machine, 0.9 beside stress-ng): it is not judged here.
    if [ "${KOMBALT_BUILD_TYPE:-}" = Release ]; then
      python3 - "$work/out.jsonl" <<'CHECK' || fail "not every part bound by tmux: $(cat "$work/out.jsonl")"
import json, sys
r = json.loads(open(sys.argv[1]).readline())
sys.exit(any(f["bound"] != "terminal" for name, p in r["parts"].items()
             for m, f in p.items() if (name, m) != ("paging", "bios")))
CHECK
    fi
    ;;
  batchstdout)
    start 80 25 "$kombalt" --batch --repeat 3 --json -
    finished 0
    records_ok "$work/stdout" 1 3 || fail "stdout: $(cat "$work/stdout")"
    ;;
  minimetime)
    # Repetitions until they add up to a time: at least six of each part, each record's figures
    # its samples' own.
    start 80 25 "$kombalt" --batch --min-time 30 --json out.jsonl
    finished 0
    records_ok "$work/out.jsonl" 1 0 || fail "out.jsonl: $(cat "$work/out.jsonl")"
    python3 - "$work/out.jsonl" <<'CHECK' || fail "fewer than six samples: $(cat "$work/out.jsonl")"
import json, sys
r = json.loads(open(sys.argv[1]).readline())
sys.exit(any(len(f["samples_us"]) < 6 for p in r["parts"].values() for f in p.values()))
CHECK
    ;;
  batchtwice)
    for run in 1 2; do
      start 80 25 "$kombalt" --batch --json out.jsonl
      finished 0
    done
    records_ok "$work/out.jsonl" 2 || fail "out.jsonl: $(cat "$work/out.jsonl")"
    ;;
  jsonfail)
    # A results path that cannot take a file is refused before the terminal is touched; a file
    # whose write fails is said on stderr after the run, whose screen is the same. Status 1.
    for file in /nonexistent/out.jsonl "$work"; do
      start 80 25 "$kombalt" --batch --json "$file"
      finished 1
      grep -qF "kombalt: --json: $file: " "$work/stderr" || fail "$file: $(cat "$work/stderr")"
      screen | grep -qF "KOMBALT" && fail "$file: the run started"
    done
    [ -e /nonexistent/out.jsonl ] && fail "a file was made"
    # A finished run whose method argument looks like an option typed with one dash.
    start 80 25 "$kombalt" --batch --json /dev/full -batch
    finished 1
    grep -qF "kombalt: the results could not be written: /dev/full: " "$work/stderr" || fail "/dev/full: $(cat "$work/stderr")"
    screen | sed -n 15p | grep -qF "端末の測定、ありがとうございました" || fail "/dev/full: no final screen"
    grep -qF "kombalt: '-batch' is not /BIOS or /VRAM: both methods were measured; did you mean --batch?" "$work/stderr" ||
      fail "-batch: $(cat "$work/stderr")"
    # No test text beside the program: the abort screen names it, and so does standard error.
    mkdir "$work/alone" && cp "$kombalt" "$work/alone/kombalt"
    start 80 25 "$work/alone/kombalt" --batch /BOIS
    finished 1
    grep -qF "kombalt: $work/alone/KOMBALT.\$\$\$: " "$work/stderr" || fail "no reason on stderr: $(cat "$work/stderr")"
    # Nothing was measured: no word of what the method argument would have measured.
    grep -qF "both methods were measured" "$work/stderr" &&
      fail "a note of methods measured after a run that measured nothing: $(cat "$work/stderr")"
    ;;
  syncmissing)
    # tmux does not report synchronized output: said on stderr, the run goes on unchanged.
    start 80 25 "$kombalt" --batch --sync --json out.jsonl
    finished 0
    grep -qF -- "--sync: this terminal has no synchronized output" "$work/stderr" || fail "stderr: $(cat "$work/stderr")"
    grep -qF '"sync":{"requested":true,"used":false}' "$work/out.jsonl" || fail "the JSON does not say so"
    records_ok "$work/out.jsonl" 1 || fail "out.jsonl"
    ;;
  usr1)
    # A signal the program does not use, at the prompt: it ends by that signal, the terminal as
    # it was.
    start 80 25 "$kombalt"
    wait_screen "OK? YES NO"
    kill -s USR1 "$pid"
    finished $((128 + $(kill -l USR1)))
    ;;
  fsizelimit)
    # Under ulimit -f 1 (1,024 bytes) the report does not fit beside an existing one of 900
    # bytes: the file keeps its old content, the final screen says why, the terminal is restored.
    head -c 900 /dev/zero | tr '\0' x > "$work/KOMBALT.RES"
    cp "$work/KOMBALT.RES" "$work/earlier"
    limit=1 start 80 25 "$kombalt" --batch --comment "over the limit"
    finished 1
    grep -qF "kombalt: the report was not written: KOMBALT.RES: File too large" "$work/stderr" ||
      fail "stderr: $(cat "$work/stderr")"
    cmp -s "$work/KOMBALT.RES" "$work/earlier" || fail "KOMBALT.RES changed: $(wc -c < "$work/KOMBALT.RES") bytes"
    screen | grep -qF "KOMBALT.RES: File too large" || fail "the final screen does not say why"
    ;;
  concurrent)
    # Two runs append to the same files at once, one of them under a file-size limit that makes
    # its writes fail. The test holds both files' locks until both runs wait for them; then the
    # failing run takes its part back without touching the other's, whichever goes first.
    # An earlier report of 900 bytes: under ulimit -f 1 (1,024 bytes) no report fits beside it.
    { printf 'earlier'; head -c 890 /dev/zero | tr '\0' x; printf '\r\n\n'; } > "$work/KOMBALT.RES"
    cp "$work/KOMBALT.RES" "$work/earlier"
    : > "$work/out.jsonl"
    # The server starts before the files are opened here, so that it holds no lock of ours.
    start 80 25 true
    exec 8>> "$work/KOMBALT.RES" 9>> "$work/out.jsonl"
    flock 8 && flock 9 || fail "could not take the locks"
    mkdir -p "$work/a" "$work/b"
    limit=1 launch a "$work/a" 80 25 "$kombalt" --batch --comment "cut off" --json out.jsonl
    launch b "$work/b" 80 25 "$kombalt" --batch --comment "whole report" --json out.jsonl
    for s in a b; do
      for ((i = 0; i < 180 * 20; i++)); do
        screen "$s" | grep -qF "ファイル出力中" && break
        sleep 0.05
      done
      screen "$s" | grep -qF "ファイル出力中" || fail "run $s never reached its report"
    done
    sleep 0.5
    exec 8>&- 9>&-
    finished 1 "$work/a" a
    finished 0 "$work/b" b
    report=$(iconv -f CP932 -t UTF-8 "$work/KOMBALT.RES") || fail "KOMBALT.RES is no Shift-JIS"
    [ "$(grep -c "V-TEXT Benchmark report" <<< "$report")" = 1 ] || fail "not one report: $report"
    grep -qxF $'whole report\r' <<< "$report" || fail "the whole run's comment is missing: $report"
    grep -qF "cut off" <<< "$report" && fail "a part of the failed report stayed"
    cmp -s -n 900 "$work/earlier" "$work/KOMBALT.RES" || fail "the earlier report changed"
    tail -c 3 "$work/KOMBALT.RES" | od -c | grep -q '\\r  \\n  \\n' || fail "the report does not end whole"
    records_ok "$work/out.jsonl" 1 || fail "out.jsonl: $(cat "$work/out.jsonl")"
    ;;
  bios) whole_run 80 25 /BIOS ;;
  vram) whole_run 80 25 /VRAM ;;
  report80x25 | report100x37)
    # F at the result box, a comment typed as UTF-8 with full-width characters, Enter: the
    # report in Shift-JIS in KOMBALT.RES of the current directory.
    size=${scenario#report}
    comment="端末テスト ｶﾅ full-width ＡＢＣ 100%"
    whole_run "${size%x*}" "${size#*x}"
    [ -f "$work/KOMBALT.RES" ] || fail "no KOMBALT.RES"
    report=$(iconv -f CP932 -t UTF-8 "$work/KOMBALT.RES") || fail "the report is no Shift-JIS"
    grep -qxF "$comment"$'\r' <<< "$report" || fail "the comment is not in the report: $report"
    for text in "V-TEXT Benchmark report V.1.2 by M.Quellbar" "Tested at " "ﾋﾞﾃﾞｵﾓｰﾄﾞ" "表示ﾌｫﾝﾄ" \
      "DIRECT        BIOS" "文字出力" "スクロール" "独断偏見評価"; do
      grep -qF "$text" <<< "$report" || fail "the report has no line with '$text'"
    done
    ;;
  abort)
    # Escape at the prompt, and a key during an animation: the abort screen and status 0; a
    # method argument typed as an option measured nothing, and no note says it did.
    start 80 25 "$kombalt" -batch
    wait_screen "OK? YES NO"
    t send-keys -t e2e Escape
    finished 0
    screen | sed -n 2p | grep -qF "実行を中止しました。" || fail "no abort screen after Escape"
    [ -s "$work/stderr" ] && fail "a declined run said something: $(cat "$work/stderr")"
    start 80 25 "$kombalt"
    wait_screen "OK? YES NO"
    t send-keys -t e2e Enter
    wait_screen "ファイルオープン"
    t send-keys -t e2e a
    finished 0
    screen | sed -n 2p | grep -qF "実行を中止しました。" || fail "no abort screen after a key in the menu"
    [ -s "$work/stderr" ] && fail "an interactive abort is the user's own: $(cat "$work/stderr")"
    # An unattended run stopped by a key did not do its job: status 3, and it says so.
    start 80 25 "$kombalt" --batch --repeat 20 --json out.jsonl
    wait_screen "Paging"
    t send-keys -t e2e a
    finished 3
    screen | sed -n 2p | grep -qF "実行を中止しました。" || fail "no abort screen in the batch run"
    grep -qF "kombalt: the run was stopped before it finished" "$work/stderr" || fail "stderr: $(cat "$work/stderr")"
    grep -qF "out.jsonl was not written" "$work/stderr" || fail "stderr: $(cat "$work/stderr")"
    ;;
  refuse)
    start 60 20 "$kombalt" /BOIS
    finished 255
    screen | sed -n 1p | grep -qF "KOMBALT can't run without video-mode 03h/70h/71h/73h." || fail "first line"
    screen | sed -n 2p | grep -qF "Video mode now=07h" || fail "second line"
    grep -qF "kombalt: terminal is 60x20, needs at least 80x24" "$work/stderr" || fail "size line"
    grep -qF "methods were measured" "$work/stderr" && fail "a refused run measured nothing"
    ;;
  pass)
    start 80 25 "$kombalt"
    sleep 1
    [ -s "$work/status" ] || t send-keys -t e2e Escape
    finished 0
    screen | grep -qF "can't run" && fail "refused an 80 x 25 terminal"
    ;;
  keys)
    start 80 24 "$check"
    wait_screen "terminal check"
    screen | sed -n 2p | grep -qF "日本語テキスト" || fail "double-byte text"
    screen | sed -n 3p | grep -qF "┌──┐" || fail "line-drawing glyphs"
    screen | sed -n 4p | grep -qF "   42│direct←" || fail "numbered line"
    key_shows Left "key=FF4B"
    key_shows F1 "key=FF3B"
    key_shows Home "key=FF47"
    key_shows a "key=0061"
    key_shows Enter "key=000D"
    key_shows Escape "key=001B"
    key_shows C-c "key=0003"
    key_shows -l "日" "key=00FA"
    key_shows s "sync ok"
    t send-keys -t e2e p
    wait_screen "pane 17"
    screen | sed -n 15p | grep -qF "left side stays                          pane 15 右側" || fail "right pane row 14"
    screen | sed -n 18p | sed 's/ *$//' | grep -qx "left side stays" || fail "opened row of the pane"
    # A resize keeps the geometry and repaints from the VRAM.
    t resize-window -t e2e -x 50 -y 10
    sleep 0.3
    t resize-window -t e2e -x 80 -y 24
    key_shows Right "key=FF4D"
    screen | sed -n 2p | grep -qF "日本語テキスト" || fail "not repainted after a resize"
    t send-keys -t e2e q
    finished 0
    ;;
  signals)
    for sig in TERM INT HUP QUIT; do
      start 80 24 "$check"
      wait_screen "terminal check"
      kill -s "$sig" "$pid"
      finished $((128 + $(kill -l "$sig")))
    done
    ;;
  stop)
    start 80 24 "$check"
    wait_screen "terminal check"
    tty=$(t display -p -t e2e '#{pane_tty}')
    raw=$(stty -g -F "$tty")
    kill -s TSTP "$pid"
    wait_file stopped 5 || fail "the program did not stop"
    cmp -s "$work/before" "$work/while-stopped" || fail "terminal not restored while stopped"
    t send-keys -t e2e -R \; clear-history
    touch "$work/go"
    wait_screen "terminal check"
    [ "$(stty -g -F "$tty")" = "$raw" ] || fail "raw mode not taken up again"
    key_shows Left "key=FF4B"
    t send-keys -t e2e q
    finished 0
    ;;
  sigstop)
    # SIGSTOP cannot be caught: while the program is stopped the shell puts its own settings back
    # (as an interactive shell does), and SIGCONT must put raw mode back whatever the program
    # believed.
    start 80 24 "$check"
    wait_screen "terminal check"
    tty=$(t display -p -t e2e '#{pane_tty}')
    kill -s STOP "$pid"
    wait_file stopped 5 || fail "the program did not stop"
    stty -F "$tty" "$(cat "$work/before")"
    t send-keys -t e2e -R \; clear-history
    touch "$work/go"
    wait_screen "terminal check"
    modes=$(stty -a -F "$tty")
    grep -qw -- "-echo" <<< "$modes" || fail "echo on after SIGCONT: $modes"
    grep -qw -- "-icanon" <<< "$modes" || fail "canonical mode after SIGCONT: $modes"
    key_shows Left "key=FF4B"
    key_shows a "key=0061"
    t send-keys -t e2e q
    finished 0
    ;;
  idle)
    start 80 25 "$check" idle
    wait_screen "idle pause"
    idle_for_two_seconds "menu pause"
    wait_screen "idle prompt"
    idle_for_two_seconds "yes/no prompt"
    t send-keys -t e2e Enter
    wait_screen "idle editor"
    idle_for_two_seconds "line editor"
    t send-keys -t e2e Enter
    wait_screen "idle done"
    t send-keys -t e2e q
    finished 0
    ;;
  widgets)
    start 80 25 "$check" widgets
    wait_screen "menu done"
    expected=(
      "  ┌─【KOMBALT メニュー】─┐"
      "  │ G 測定中止           │"
      "  │ V 画面分割【縦】     │"
      "  │ H 画面分割【横】     │"
      "  │ P ページングモード   │"
      "  │ S スクロールモード   │"
      "  │ D 仮想VRAMモード     │"
      "  │ B ＢＩＯＳモード     │"
      "  │ O ファイルオープン   │"
      "  └──────────────────────┘")
    for i in "${!expected[@]}"; do
      line=$(screen | sed -n "$((i + 3))p" | sed 's/ *$//')
      [ "$line" = "${expected[$i]}" ] || fail "menu row $((i + 2)): '$line'"
    done
    screen | sed -n 25p | grep -qF "F01   F02   F03   F04    F05" || fail "key bar"
    screen | sed -n 19p | grep -qF "OK? YES NO" || fail "prompt"
    key_shows Right Right Enter "answer=1"
    t send-keys -t e2e q
    finished 0
    ;;
  notty)
    setsid -w "$kombalt" < /dev/null > "$work/out" 2> "$work/err"
    status=$?
    [ "$status" -ne 0 ] || fail "status 0 without a terminal"
    grep -qF "no terminal" "$work/err" || fail "message: $(cat "$work/err")"
    "$kombalt" --help < /dev/null > "$work/help" || fail "--help failed"
    grep -qF "/BIOS" "$work/help" || fail "--help does not name /BIOS"
    "$kombalt" /? < /dev/null | grep -qF "Usage: kombalt" || fail "/? gives no usage"
    # A bad option is refused before the terminal is touched: status 2 even with no terminal.
    for bad in "--repeat 0" "--repeat x" "--json" "--fast" "--batch=1"; do
      # shellcheck disable=SC2086
      setsid -w "$kombalt" $bad < /dev/null > "$work/out" 2> "$work/err"
      status=$?
      [ "$status" = 2 ] || fail "$bad: status $status"
      [ "$(head -1 "$work/err" | grep -c '^kombalt: ')" = 1 ] || fail "$bad: $(head -1 "$work/err")"
      [ "$(sed -n 2p "$work/err")" = "Try 'kombalt --help' for more information." ] || fail "$bad: $(cat "$work/err")"
      [ "$(wc -l < "$work/err")" = 2 ] || fail "$bad: not two lines: $(cat "$work/err")"
      [ -s "$work/out" ] && fail "$bad: wrote to standard output"
    done
    [ "$("$kombalt" --version | head -1)" = "kombalt $KOMBALT_VERSION" ] || fail "--version"
    "$kombalt" --version | grep -qx "License: MIT" || fail "--version names no licence"
    for short in -v -V; do  # with no terminal: a run would fail, the version needs none
      [ "$("$kombalt" "$short" </dev/null 2>&1)" = "$("$kombalt" --version)" ] || fail "$short"
    done
    [ "$("$kombalt" --help | tail -2 | head -1)" = "Report problems and read more (the README):" ] ||
      fail "--help's last lines: $("$kombalt" --help | tail -2)"
    readme=$("$kombalt" --help | tail -1 | sed 's/^  //')
    [ -f "$readme" ] && [ "${readme##*/}" = README.md ] || fail "--help names no README: $readme"
    wide=$("$kombalt" --help | sed '$d' | awk 'length > 80')
    [ -z "$wide" ] || fail "--help wider than 80 columns: $wide"
    ;;
  *) fail "unknown scenario" ;;
esac
echo "PASS ($scenario)"
