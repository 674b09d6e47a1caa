#!/usr/bin/env bash
# Set-up, build, start and test on Debian 12.
#   tools/suite.sh start [--simulator] [--uploader]
#                                        install what is missing, build, start the suite
#                                        (--uploader: the offline uploader daz-uploader instead)
#   tools/suite.sh test                  install what is missing, build with sanitizers, run every test
#   tools/suite.sh bench                 install what is missing, build in release, run every benchmark
#   tools/suite.sh fuzz [SECONDS]        install what is missing (clang), build the fuzz targets, run each
#                                        for SECONDS (default 60), in parallel up to the cores
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(g++ cmake ninja-build pkg-config qtbase5-dev libqt5serialport5-dev libqt5svg5-dev
          libprotobuf-dev protobuf-compiler zlib1g-dev libqcustomplot-dev libqt-advanced-docking-system-dev
          xvfb xauth x11-utils openbox xdotool libxcb1-dev)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs=$(nproc)

case "${1:-}" in
  start)
    shift
    simulator=0
    program=daz-suite
    args=()
    for a in "$@"; do
      if [ "$a" = "--simulator" ]; then simulator=1
      elif [ "$a" = "--uploader" ]; then program=daz-uploader
      else args+=("$a"); fi
    done
    install_missing
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_BUILD_TESTS=OFF
    cmake --build build/release -j "$jobs"
    exe=build/release/src/$program
    run=("$exe")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: starting under Xvfb."
      run=(xvfb-run -a "$exe")
    fi
    if [ "$simulator" -eq 0 ]; then
      exec "${run[@]}" "${args[@]}"
    fi
    # A simulated GCU on a pseudo-terminal; its first output line is the
    # port's path. The suite finds it through SUITE_TEST_PORTS as a GCU in
    # application mode with the serial number SIM0001, by a link that keeps
    # pointing at the terminal when the simulated unit restarts.
    simlog="$here/build/release/gcu-sim.log"
    simport="$here/build/release/gcu-sim.port"
    build/release/tools/gcu-sim/gcu-sim --quiet --link "$simport" </dev/null >"$simlog" 2>&1 &
    simpid=$!
    trap 'kill "$simpid" 2>/dev/null || true' EXIT
    port=""
    # Up to two minutes: a machine busy with other work may take that long to
    # start it; one that has ended is not waited for.
    for _ in $(seq 1200); do
      port=$(head -n 1 "$simlog" 2>/dev/null || true)
      [ -n "$port" ] && break
      kill -0 "$simpid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$port" ] || [ ! -e "$simport" ]; then
      echo "The GCU simulator did not start; see $simlog" >&2
      exit 1
    fi
    echo "GCU simulator on $port (log: $simlog)"
    SUITE_TEST_PORTS="$simport,04d8,eef0,SIM0001" "${run[@]}" "${args[@]}"
    ;;
  test)
    install_missing
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON -DSUITE_BUILD_TESTS=ON -DBUILD_SHARED_LIBS=ON
    cmake --build build/test -j "$jobs"
    cd build/test
    ctest --output-on-failure -j "$jobs"
    ;;
  bench)
    install_missing
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_BUILD_TESTS=OFF -DSUITE_BUILD_BENCH=ON
    cmake --build build/bench -j "$jobs"
    status=0
    found=0
    for b in build/bench/bench/bin/*; do
      [ -x "$b" ] || continue
      found=1
      echo "== $(basename "$b")"
      QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" SUITE_UPDATE_URL="${SUITE_UPDATE_URL:-http://127.0.0.1:9}" "$b" || status=1
    done
    [ "$found" -eq 1 ] || echo "No benchmark built."
    exit "$status"
    ;;
  fuzz)
    seconds="${2:-60}"
    if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
      echo "usage: $0 fuzz [SECONDS]" >&2
      exit 2
    fi
    packages+=(clang libclang-rt-14-dev)
    install_missing
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_FUZZ=ON \
      -DSUITE_BUILD_TESTS=OFF
    cmake --build build/fuzz -j "$jobs" --target fuzz_all
    run="$here/build/fuzz/run"
    # The corpus stays between runs, so each run goes on from what earlier ones found.
    corpus="$here/build/fuzz/corpus"
    rm -rf "$run"
    mkdir -p "$run"
    build/fuzz/fuzz/fuzz-seeds "$run/seeds" >/dev/null
    targets=()
    for t in build/fuzz/fuzz/fuzz_*; do
      [ -f "$t" ] && [ -x "$t" ] && targets+=("$(basename "$t" | sed 's/^fuzz_//')")
    done
    echo "Fuzzing ${targets[*]} for $seconds s each, $jobs at a time; logs in $run/"
    fuzz_one() {
      local t=$1 dict=() opts=() lsan="" asan
      mkdir -p "$corpus/$t" "$run/artifacts/$t"
      [ -f "$here/fuzz/dicts/$t.dict" ] && dict=(-dict="$here/fuzz/dicts/$t.dict")
      # A target's own libFuzzer flags (one line), e.g. inputs longer than its seeds.
      [ -f "$here/fuzz/options/$t" ] && read -r -a opts <"$here/fuzz/options/$t"
      asan=detect_leaks=1:abort_on_error=0
      if [ -f "$here/fuzz/lsan/$t.supp" ]; then
        lsan="suppressions=$here/fuzz/lsan/$t.supp"
        # Suppressions name functions: only whole allocation stacks show them
        # (frame pointers stop in Qt's frames).
        asan="$asan:fast_unwind_on_malloc=0"
      fi
      # A hang is an input that takes 10 s; a leak or more than 2 GB is a finding too.
      ASAN_OPTIONS="$asan" LSAN_OPTIONS="$lsan" UBSAN_OPTIONS=print_stacktrace=1 \
        "$here/build/fuzz/fuzz/fuzz_$t" "$corpus/$t" "$run/seeds/$t" "${dict[@]}" "${opts[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$run/artifacts/$t/" -close_fd_mask=1 >"$run/$t.log" 2>&1 || true
    }
    for t in "${targets[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      fuzz_one "$t" &
    done
    wait
    status=0
    offs=()
    # "leaks": whether libFuzzer kept checking each input for leaks to the
    # end; it stops when inputs keep leaving more allocations than frees
    # without a leak found, and says so once ("disabled leak detection").
    printf '%-10s %12s %10s %8s %8s %6s %8s  %s\n' target executions "exec/s" cov features leaks "rss MB" found
    for t in "${targets[@]}"; do
      log="$run/$t.log"
      execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{print $2}' | tail -n 1 || true)
      rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{print $2}' | tail -n 1 || true)
      cov=$(grep -o 'cov: [0-9]*' "$log" | awk '{print $2}' | tail -n 1 || true)
      ft=$(grep -o 'ft: [0-9]*' "$log" | awk '{print $2}' | tail -n 1 || true)
      rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | awk '{print $2}' | tail -n 1 || true)
      if grep -q 'disabled leak detection' "$log"; then
        leaks=off
        status=1
      else
        leaks=on
      fi
      found=$(find "$run/artifacts/$t" -type f | sort)
      if [ -n "$found" ]; then
        status=1
        what=$(echo "$found" | xargs -n 1 basename | sed 's/-.*//' | sort | uniq -c | awk '{printf "%s %s ", $1, $2}')
      else
        what="nothing"
      fi
      printf '%-10s %12s %10s %8s %8s %6s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" \
        "$leaks" "${rss:-?}" "$what"
      [ "$leaks" = on ] || offs+=("$t")
    done
    if [ ${#offs[@]} -gt 0 ]; then
      echo
      echo "Leak checks stopped part way in: ${offs[*]} (see \"disabled leak detection\" in $run/<target>.log):"
      echo "the entry leaves memory behind on every input, so later leaks would go unseen."
    fi
    if [ -n "$(find "$run/artifacts" -type f)" ]; then
      echo
      echo "Findings are in $run/artifacts/<target>/ (the report in $run/<target>.log)."
      echo "Once mended, keep each as a fixture in tests/fuzz/crashes/<target>/: the replay test runs it on every test run."
    fi
    exit "$status"
    ;;
  *)
    echo "usage: $0 start [--simulator] [--uploader] | test | bench | fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
