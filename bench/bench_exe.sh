#!/usr/bin/env bash
# The built executable timed as a user runs it: kelvoy_ui under the offscreen
# platform finds a launcher's store naming a folder of real parts of the
# catalogue's names and sizes, checks them and logs "[repair res issues]
# finished"; wall time is taken to that line, user and kernel time from
# /usr/bin/time once the process is ended. md5sum and cat over the same files
# in the same cache state, and `openssl speed -evp md5` (one stream's limit),
# run beside it. Linux; root for --cold. Run by hand, never by CTest.
#
#   bench/bench_exe.sh [--exe=PATH]... [--parts=N] [--rounds=N] [--cold] [--throttle=MBPS] [--folder=DIR]
#
#   --exe=PATH   an executable to time (repeat to compare builds side by side,
#                in turns whose order rotates each round); default the
#                worktree's build/linux/kelvoy_ui/kelvoy_ui.
#   --parts=N    parts 1..N of the catalogue's first edition (default 10;
#                1 is a part checked on its own).
#   --cold       the page cache dropped before every run (sync; drop_caches),
#                else every file read into it first and checked with fincore.
#   --throttle=MBPS  as --cold, with every timed command's reads from the
#                parts' disk held to MBPS megabytes a second by the kernel
#                (a cgroup: v1 blkio.throttle.read_bps_device, else v2
#                io.max), as a slower disk would give them.
#   --folder=DIR where the parts are written once and kept for later runs
#                (default build/bench-parts): 5.4 GB of pseudo-random bytes
#                each (AES-CTR from openssl, incompressible, never sparse).
#
# The catalogue is compiled in and the parts' bytes are random, so each
# executable is copied and its copy's catalogue digests (UTF-16 text in the
# binary) replaced by the parts' own: the parts then match and stay, as a good
# edition does; nothing else in the copy changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exes=()
parts=10
rounds=3
cold=0
throttle=
folder=$root/build/bench-parts
writer=$root/build/linux/tests/kvstore/kvstore_fixture_writer
for arg in "$@"; do
    case $arg in
    --exe=*) exes+=("$(realpath "${arg#--exe=}")") ;;
    --parts=*) parts=${arg#--parts=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    --cold) cold=1 ;;
    --throttle=*)
        throttle=${arg#--throttle=}
        cold=1
        ;;
    --folder=*) folder=${arg#--folder=} ;;
    *)
        sed -n '10,24p' "$0" >&2
        exit 2
        ;;
    esac
done
[ ${#exes[@]} -gt 0 ] || exes=("$root/build/linux/kelvoy_ui/kelvoy_ui")
[[ $parts =~ ^([1-9]|10)$ && $rounds =~ ^[1-9][0-9]*$ ]] || { echo "--parts is 1 to 10, --rounds at least 1" >&2; exit 2; }
[ -z "$throttle" ] || [[ $throttle =~ ^[1-9][0-9]*$ ]] || { echo "--throttle is megabytes a second" >&2; exit 2; }
[ $cold -eq 0 ] || [ "$(id -u)" -eq 0 ] || { echo "--cold and --throttle drop the page cache: run as root" >&2; exit 2; }
[ -x "$writer" ] || { echo "build the tests first: $writer is missing" >&2; exit 2; }
for exe in "${exes[@]}"; do [ -x "$exe" ] || { echo "no executable at $exe" >&2; exit 2; }; done

# The machine.
echo "cpu: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; caches: L1d $(getconf LEVEL1_DCACHE_SIZE)" \
    "L2 $(getconf LEVEL2_CACHE_SIZE) L3 $(getconf LEVEL3_CACHE_SIZE) bytes"
echo "kernel $(uname -r); $(openssl version); $(md5sum --version | head -1); memory $(free -g | awk '/^Mem:/{print $2}') GiB"

# The catalogue's first edition: names, sizes and digests as compiled in.
catalogue=$root/kelvoy_ui/engine/game_res_catalogue.cpp
mapfile -t names < <(grep -o '"[A-Za-z0-9_.]*\.zip\.[0-9]*"' "$catalogue" | tr -d '"' | head -10)
mapfile -t sizes < <(grep -o 'Q_INT64_C([0-9]*)' "$catalogue" | sed 's/.*(\([0-9]*\))/\1/' | head -10)
mapfile -t compiled < <(grep -o '"[0-9A-F]\{32\}"' "$catalogue" | tr -d '"' | head -10)

[ ${#names[@]} -eq 10 ] && [ ${#sizes[@]} -eq 10 ] && [ ${#compiled[@]} -eq 10 ] ||
    { echo "cannot read the catalogue's first edition from $catalogue" >&2; exit 1; }
for size in "${sizes[@]}"; do
    [ "$size" -gt 0 ] && [ "$size" -le $((8 << 30)) ] || { echo "a catalogue size of $size bytes?" >&2; exit 1; }
done

# The parts, written once; their digests beside them. Never more than the
# free space less 10 GiB, as the machine may be shared.
mkdir -p "$folder"
needed=0
for ((i = 0; i < parts; i++)); do
    [ "$(stat -c %s "$folder/${names[i]}" 2>/dev/null || echo 0)" = "${sizes[i]}" ] ||
        needed=$((needed + sizes[i]))
done
free=$(($(stat -f -c '%a * %S' "$folder")))
if [ $needed -gt 0 ] && [ $((needed + (10 << 30))) -gt "$free" ]; then
    echo "writing the parts needs $needed bytes; $folder has $free free, 10 GiB of which stay free" >&2
    exit 1
fi
declare -a files digests
for ((i = 0; i < parts; i++)); do
    file=$folder/${names[i]}
    sum=$file.md5
    if [ ! -f "$sum" ] || [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != "${sizes[i]}" ]; then
        echo "writing $file (${sizes[i]} bytes)"
        # openssl ends on the broken pipe once head has its bytes.
        { openssl enc -aes-128-ctr -pass "pass:dunmarrow-bench-$i" -nosalt -pbkdf2 -in /dev/zero 2>/dev/null ||
            true; } | head -c "${sizes[i]}" >"$file"
        [ "$(stat -c %s "$file")" = "${sizes[i]}" ] || { echo "$file came out short" >&2; exit 1; }
        sync "$file"
        md5sum "$file" | cut -c1-32 | tr a-f A-F >"$sum"
    fi
    files+=("$file")
    digests+=("$(cat "$sum")")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bench_exe-XXXXXX")
running=()
group=
cleanup() {
    for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -z "$group" ] || rmdir "$group" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The throttle: a cgroup of its own with a read limit on the whole disk that
# holds the parts (the kernel limits a disk, not a partition).
if [ -n "$throttle" ]; then
    source=$(findmnt -no SOURCE --target "$folder")
    disk=$(lsblk -ndo PKNAME "$source" 2>/dev/null || true)
    [ -n "$disk" ] || disk=$(basename "$source")
    device=$(cat "/sys/class/block/$disk/dev" 2>/dev/null) ||
        { echo "--throttle: no block device under $folder ($source)" >&2; exit 1; }
    if [ -d /sys/fs/cgroup/blkio ]; then
        group=/sys/fs/cgroup/blkio/bench_exe-$$
        mkdir "$group"
        echo "$device $((throttle * 1000000))" >"$group/blkio.throttle.read_bps_device"
    elif grep -qw io /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
        group=/sys/fs/cgroup/bench_exe-$$
        echo +io >/sys/fs/cgroup/cgroup.subtree_control
        mkdir "$group"
        echo "$device rbps=$((throttle * 1000000))" >"$group/io.max"
    else
        echo "--throttle: neither cgroup v1 blkio nor v2 io here" >&2
        exit 1
    fi
    echo "reads from $disk ($device) held to $throttle MB/s"
fi
# Runs a command line in the throttle's cgroup, when there is one.
# shellcheck disable=SC2016 # expanded by the inner shell
throttled=(sh -c '[ -z "$0" ] || echo $$ >"$0/cgroup.procs"; exec "$@"' "$group")

# Each executable's copy, its catalogue naming the parts' digests.
copies=()
for ((e = 0; e < ${#exes[@]}; e++)); do
    mkdir -p "$work/exe$e"
    cp "${exes[e]}" "$work/exe$e/kelvoy_ui"
    python3 - "$work/exe$e/kelvoy_ui" "${compiled[*]:0:$parts}" "${digests[*]}" <<'EOF'
import sys
path, old, new = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
data = open(path, 'rb').read()
for a, b in zip(old, new):
    a, b = a.encode('utf-16-le'), b.encode('utf-16-le')
    if data.count(a) != 1:
        sys.exit(f'{path}: the digest {a.decode("utf-16-le")} is not in it once')
    data = data.replace(a, b)
open(path, 'wb').write(data)
EOF
    copies+=("$work/exe$e/kelvoy_ui")
done

# The launcher's folder holds these parts alone, as links: a part the tool
# removes loses only its link here.
edition=$folder/edition
rm -rf "$edition"
mkdir -p "$edition"
ln "${files[@]}" "$edition/"

appData=$work/appdata
mkdir -p "$appData/Pellwick/Orvex/1_1/data"
printf '{"persistentInstallPath":"%s"}' "$edition" |
    "$writer" "$appData/Pellwick/Orvex/1_1/data" gamedata.dat zund_cn - >/dev/null

# The cache state every run starts from.
prepare() {
    if [ $cold -eq 1 ]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    else
        cat "${files[@]}" >/dev/null
    fi
    fincore -nb -o RES "${files[@]}" | awk -v total="$(stat -c %s "${files[@]}" | paste -sd+ | bc)" \
        '{ s += $1 } END { printf "%.1f%% resident", 100 * s / total }'
}

results=$work/results
: >"$results"
# One run of a command line: wall, user and kernel seconds into $results.
time_command() {
    local label=$1
    shift
    local state
    state=$(prepare)
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$work/time" "${throttled[@]}" "$@" >/dev/null
    end=$(date +%s.%N)
    read -r user sys <"$work/time"
    local wall
    wall=$(echo "$end - $start" | bc)
    echo "$label $wall $user $sys" >>"$results"
    printf '  %-22s %7.2f s wall, user %6.2f s, kernel %6.2f s (%s; load %s)\n' "$label" "$wall" "$user" "$sys" \
        "$state" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

# One run of an executable's copy: to its "finished" line.
time_tool() {
    local label=$1 copy=$2
    local dir
    dir=$(dirname "$copy")
    rm -rf "$dir/log"
    local state
    state=$(prepare)
    local start
    start=$(date +%s.%N)
    env QT_QPA_PLATFORM=offscreen APPDATA="$appData" DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
        /usr/bin/time -f '%U %S %w %c' -o "$work/time" "${throttled[@]}" "$copy" >/dev/null 2>&1 &
    local timer=$!
    running=("$timer")
    # The end is the "finished" line's own time (the log's stamps have
    # milliseconds), so the look for it can be rare and cost next to nothing.
    local end=
    while [ -z "$end" ]; do
        sleep 0.25
        local line
        line=$(grep -m1 '\[repair res issues\] finished' "$dir/log/kelvoy.log" 2>/dev/null || true)
        if [ -n "$line" ]; then
            end=$(date -d "$(echo "$line" | sed 's/^\[\([^]]*\)\].*/\1/')" +%s.%N)
        elif ! kill -0 "$timer" 2>/dev/null; then
            echo "$label exited before its run finished" >&2
            exit 1
        fi
    done
    # The tool waits on its completion dialog: ended here, by its own id.
    local tool
    tool=$(pgrep -P "$timer" -x kelvoy_ui || true)
    [ -n "$tool" ] && kill "$tool"
    wait "$timer" || true
    running=()
    tail -n 1 "$work/time" | {
        read -r user sys waits preempted
        local wall matched plan
        wall=$(echo "$end - $start" | bc)
        matched=$(grep -c ' md5 matched' "$dir/log/kelvoy.log" || true)
        plan=$(grep -o 'md5 path: [^[]*' "$dir/log/kelvoy.log" | grep -v 'zip\.' | sed 's/md5 path: //' | paste -sd'|')
        echo "$label $wall $user $sys" >>"$results"
        printf '  %-22s %7.2f s wall, user %6.2f s, kernel %6.2f s, %d of %d matched (%s; %d waits, %d times' \
            "$label" "$wall" "$user" "$sys" "$matched" "$parts" "$state" "$waits" "$preempted"
        printf ' preempted; load %s)\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
        [ -z "$plan" ] || echo "    plan: $plan"
    }
}

bytes=$(stat -c %s "${files[@]}" | paste -sd+ | bc)
echo "$parts part(s), $bytes bytes, $([ $cold -eq 1 ] && echo cold || echo page-cached)${throttle:+, throttled to $throttle MB/s}, $rounds round(s)"
for ((e = 0; e < ${#exes[@]}; e++)); do echo "exe$e: ${exes[e]}"; done
limit=$(openssl speed -evp md5 -bytes 65536 -seconds 3 2>/dev/null | awk '/^md5/{print $2}' | tr -d k)
echo "openssl speed -evp md5 (64 KiB): ${limit} kB/s, one stream $(echo "scale=2; $bytes / 1000 / $limit" | bc) s" \
    "for these bytes"

contenders=()
for ((e = 0; e < ${#exes[@]}; e++)); do contenders+=("exe$e"); done
contenders+=(md5sum cat)
for ((r = 0; r < rounds; r++)); do
    echo "round $((r + 1))"
    for ((c = 0; c < ${#contenders[@]}; c++)); do
        which=${contenders[(c + r) % ${#contenders[@]}]}
        case $which in
        exe*) time_tool "$which" "${copies[${which#exe}]}" ;;
        md5sum) time_command md5sum md5sum "${files[@]}" ;;
        cat) time_command cat cat "${files[@]}" ;;
        esac
    done
done

echo "medians (wall, user, kernel) and ranges of wall:"
for which in "${contenders[@]}"; do
    column() { awk -v w="$which" -v c="$1" '$1 == w { print $c }' "$results" | sort -g | paste -sd' '; }
    paste <(column 2) <(column 3) <(column 4) -d'|' | awk -F'|' -v w="$which" -v limit="$limit" -v bytes="$bytes" '
        function median(text, values, n) { n = split(text, values, " "); return values[int((n + 1) / 2)] }
        {
            n = split($1, walls, " "); wall = median($1)
            printf "  %-8s %7.2f s (%.2f-%.2f), user %6.2f s, kernel %6.2f s, %.3f GB/s, %.3f of one md5 stream\n",
                w, wall, walls[1], walls[n], median($2), median($3), bytes / wall / 1e9, bytes / 1000 / limit / wall
        }'
done
