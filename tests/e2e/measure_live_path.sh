#!/usr/bin/env bash
# The figures of the live path under Wine (not a test; nothing in scripts/test runs it):
#   - the CPU time each of Quillon's threads spends per second of a 19.39 Mbit/s broadcast, read
#     from /proc while the program watches channel 7.1, and on separate lines: the program's own
#     threads without those of the decoders and the renderers, the tuner double's thread (in
#     place of a driver; the demultiplexer's push receive runs on it) and the test prefix's
#     wineserver (under Wine every wait and wake-up of the path is a request to it; it serves the
#     decoders and renderers too, so its whole time is an upper bound), then the three together:
#     the live path, all of it, at most;
#   - the time from a channel-change command to the first picture at the renderer.
# The broadcast is made on demand by live_path_figures.exe (stream generator, never committed).
#
#   tests/e2e/measure_live_path.sh [seconds]
set -euo pipefail

QUILLON_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export QUILLON_ROOT
: "${QUILLON_BUILD:=$QUILLON_ROOT/build}"
export QUILLON_BUILD
seconds=${1:-30}
win=$QUILLON_BUILD/win

"$QUILLON_ROOT/scripts/setup" >/dev/null
cmake -S "$QUILLON_ROOT" -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$QUILLON_ROOT/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$win" --target live_path_figures register_platform_doubles >/dev/null

. "$QUILLON_ROOT/scripts/wine-env"
figures_pid=
cleanup() {
  [ -n "$figures_pid" ] && kill "$figures_pid" 2>/dev/null || true
  (cd "$win/tests/doubles" &&
    "$QUILLON_WINE" ./register_platform_doubles.exe unregister "$win/bin/PlatformDoubles.dll" >/dev/null 2>&1) || true
  quillon_wine_stop
}
trap cleanup EXIT
quillon_wine_prefix && quillon_xvfb_start && quillon_wineserver_start
# The decoder doubles for the run; the figures program registers the tuner double itself.
(cd "$win/tests/doubles" && "$QUILLON_WINE" ./register_platform_doubles.exe register "$win/bin/PlatformDoubles.dll" >/dev/null)

cd "$win/tests/e2e"
log=$win/tests/e2e/live_path_figures.log
DISPLAY=$QUILLON_GUI_DISPLAY "$QUILLON_WINE" ./live_path_figures.exe --seconds "$seconds" >"$log" 2>&1 &
figures_pid=$!

# The unix process of this run's Quillon.exe: its command line names the figures instance.
while ! grep -q '^LIVE ' "$log"; do
  kill -0 "$figures_pid" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.2
done
pid=$(pgrep -f 'Quillon.exe.*e2e figures' | head -1)
[ -n "$pid" ] || { echo "measure: Quillon.exe is not among the processes"; exit 1; }
# The test prefix's wineserver ("wineserver64" on 64-bit Wine) runs in the folder Wine names
# after the prefix's device and inode.
server_pid=$(python3 - "$WINEPREFIX" <<'PY'
import os, sys
st = os.stat(sys.argv[1])
folder = "server-%x-%x" % (st.st_dev, st.st_ino)
for p in filter(str.isdigit, os.listdir("/proc")):
    try:
        if open(f"/proc/{p}/comm").read().startswith("wineserver") and \
                os.path.basename(os.readlink(f"/proc/{p}/cwd")) == folder:
            print(p)
            break
    except OSError:
        pass
PY
)
[ -n "$server_pid" ] || { echo "measure: the test prefix's wineserver is not among the processes"; exit 1; }

# Per thread: name and CPU ticks (user + system) from /proc/<pid>/task/<tid>/stat.
snapshot() {
  for task in /proc/"$pid"/task/*; do
    local stat name
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    name=$(cat "$task/comm" 2>/dev/null)
    # Fields after the ")" of the name: state is field 3, utime 14, stime 15.
    set -- ${stat##*) }
    echo "$(basename "$task") ${12} ${13} $name"
  done
  # The wineserver as a whole process, under a tid no thread has.
  local stat
  stat=$(cat /proc/"$server_pid"/stat)
  set -- ${stat##*) }
  echo "server ${12} ${13} wineserver"
}
snapshot >"$win/tests/e2e/threads-before.txt"
while ! grep -q '^LIVE-END' "$log"; do sleep 0.2; done
snapshot >"$win/tests/e2e/threads-after.txt"
wait "$figures_pid" || true
figures_pid=
cat "$log" | grep -v '^ 0' || true

hz=$(getconf CLK_TCK)
python3 - "$win/tests/e2e/threads-before.txt" "$win/tests/e2e/threads-after.txt" "$seconds" "$hz" <<'PY'
import sys
before = {l.split()[0]: l.split() for l in open(sys.argv[1]) if l.strip()}
after = [l.split() for l in open(sys.argv[2]) if l.strip()]
seconds, hz = float(sys.argv[3]), float(sys.argv[4])
rows = []
server = None
for a in after:
    tid, ut, st, name = a[0], int(a[1]), int(a[2]), " ".join(a[3:])
    b = before.get(tid)
    user = ut - (int(b[1]) if b else 0)
    system = st - (int(b[2]) if b else 0)
    scale = 100.0 / hz / seconds
    row = ((user + system) * scale, user * scale, system * scale, tid, name)
    if tid == "server":
        server = row
    else:
        rows.append(row)
rows.sort(reverse=True)
# The decoders' and the renderers' threads: the doubles name the threads that feed them; the
# rest are Wine's Direct3D (VMR-9), its software GL and its sound mixer.
def decoders_or_renderers(name):
    return name in ("video decoder", "audio decoder", "line21 decoder", "wined3d_cs", "wine_dsound_mix",
                    "winealsa_timer") or name.startswith("llvmpipe")
def tuner(name):
    return name == "tuner double"
print("CPU of one core per thread over %.0f s of stream (user + system):" % seconds)
for pct, user, system, tid, name in rows:
    if pct > 0:
        kind = "(decoder or renderer)" if decoders_or_renderers(name) else "(tuner double)" if tuner(name) else ""
        print("  %6.2f %% (%5.2f + %5.2f)  %-8s %-16s %s" % (pct, user, system, tid, name, kind))
print("  %6.2f %%  all threads of Quillon.exe" % sum(r[0] for r in rows))
def line(label, parts, what):
    print("%-12s %6.2f %% of one core per second of stream (user %.2f %%, system %.2f %%): %s" %
          (label, sum(r[0] for r in parts), sum(r[1] for r in parts), sum(r[2] for r in parts), what))
own = [r for r in rows if not decoders_or_renderers(r[4]) and not tuner(r[4])]
double = [r for r in rows if tuner(r[4])]
line("PROGRAM", own, "Quillon's own threads, without the decoders, the renderers and the tuner double")
line("TUNER", double, "the tuner double's thread: reads the broadcast and, through the push receive, demultiplexes it")
# Under Wine every wait and wake-up is a request to the wineserver. It serves every thread of the
# prefix, the decoders' and renderers' too (and the figures program, idle meanwhile), so its whole
# time, counted here, is the most the path can cost it.
line("WINESERVER", [server], "the test prefix's wineserver, for every thread it serves")
line("LIVE PATH", own + double + [server], "all of it, at most: the program, the tuner double and the wineserver")
PY
