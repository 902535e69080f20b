#!/usr/bin/env bash
# Start-up of the desktop host beside the floor no host can beat (one window, one static page):
# time from process start to the auth page's first script, resident memory of the host process and
# of its web processes (every descendant: web, network and sandbox processes) after start-up.
# Run by hand, not in ctest:  bench/gtk_startup_bench.sh [build folder] [rounds]
# Without a display it runs itself under a virtual X server with its own session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
rounds=${2:-5}
settle=1.5  # seconds after the first script before memory is read (both programs hold 3 s)

if [[ -z ${DISPLAY:-} && -z ${KELVARAN_BENCH_INNER:-} ]]; then
    exec env KELVARAN_BENCH_INNER=1 dbus-run-session -- \
        xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$rounds"
fi

host=$build/gtk_host_smoke
floor=$build/gtk_minimal_page
for program in "$host" "$floor"; do
    [[ -x $program ]] || { echo "missing $program: build the default preset first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Resident kB of every descendant of a process.
descendants_rss() {
    ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
        { parent[$1] = $2; rss[$1] = $3 }
        END {
            total = 0
            for (p in parent) {
                q = parent[p]
                while (q != "" && q != 0 && q != root) q = parent[q]
                if (q == root) total += rss[p]
            }
            print total
        }'
}

# Name and resident kB of every descendant (shown once per program, on standard error).
descendants_list() {
    ps -e -o pid=,ppid=,rss=,comm= | awk -v root="$1" '
        { parent[$1] = $2; rss[$1] = $3; name[$1] = $4 }
        END {
            for (p in parent) {
                q = parent[p]
                while (q != "" && q != 0 && q != root) q = parent[q]
                if (q == root) printf "    %-24s %7d kB\n", name[p], rss[p]
            }
        }'
}

# The two programs, each given a fresh website-data folder; exec so that $! is the program.
run_floor() { exec "$floor" "$1" 3000; }
run_host() { exec "$host" --phase bench "$1" none; }

# One start: prints "<ms to first script> <host kB> <web kB>".
measure() {
    local out=$work/out data=$work/data-$RANDOM$RANDOM
    rm -f "$out"
    local t0
    t0=$(date +%s%N)
    "$1" "$data" >"$out" 2>/dev/null &
    local pid=$!
    for _ in $(seq 1 400); do
        grep -q '^ready pid' "$out" 2>/dev/null && break
        sleep 0.05
    done
    local first
    first=$(awk '/^first-script-realtime-ns/ { print $2 }' "$out")
    if [[ -z $first ]]; then
        echo "no first script from $1" >&2
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
    sleep "$settle"
    local host_kb web_kb
    host_kb=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
    web_kb=$(descendants_rss "$pid")
    if [[ ${show_processes:-0} == 1 ]]; then
        echo "  processes under $1:" >&2
        descendants_list "$pid" >&2
    fi
    wait "$pid" || true
    echo "$(((first - t0) / 1000000)) $host_kb $web_kb"
}

column_median() { awk -v c="$1" '{ print $c }' "$2" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/floor"
: >"$work/host"
for round in $(seq 1 "$rounds"); do
    show_processes=$((round == 1 ? 1 : 0))
    measure run_floor >>"$work/floor"
    measure run_host >>"$work/host"
    echo "round $round: floor $(tail -1 "$work/floor"), host $(tail -1 "$work/host")" >&2
done

printf '%-34s %12s %12s %8s\n' "median of $rounds rounds" "floor" "host" "ratio"
row() {
    local name=$1 column=$2 unit=$3 divisor=$4
    local f h
    f=$(column_median "$column" "$work/floor")
    h=$(column_median "$column" "$work/host")
    awk -v n="$name" -v f="$f" -v h="$h" -v u="$unit" -v d="$divisor" 'BEGIN {
        printf "%-34s %9.0f %-2s %9.0f %-2s %7.2fx\n", n, f / d, u, h / d, u, (f > 0 ? h / f : 0) }'
}
row "process start to first script" 1 ms 1
row "resident, host process" 2 MB 1024
row "resident, web processes" 3 MB 1024
