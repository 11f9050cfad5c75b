#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tintora-render as a whole process: its time against pushing its output bytes through
# the same pipe (cat of a file holding them), and its peak memory against the input's
# size, for texts of 1,000,000 and 10,000,000 characters, in each of its modes.
#
#   bench/render_bench.sh [RENDER] [OTHER_RENDER]
#
# RENDER defaults to build/release/render/tintora-render. OTHER_RENDER, when given (for
# instance a build of an earlier commit), is measured in the same run in every mode, each
# row giving RENDER's time as a multiple of OTHER's.
#
# The modes: the window's forum code (also with the input from a pipe), the OKLab blend,
# colour stops (--via), runs of one colour (--merge), forum code fitted to a length one
# character shorter than the merged code's (--max-length: the counting pass, then runs
# grouped to fit) and terminal colours (--format ansi). Each mode has its own baseline:
# cat of that mode's output.
#
# After one warm-up run each, the commands run interleaved, one of each per round (21
# rounds for 1,000,000 characters, 9 for 10,000,000), so that a busy machine slows all
# of them alike; each figure is the median over the rounds. Every command is a shell
# pipeline ending in "| cat >/dev/null". Peak memory is the median of 5 runs of the
# maximum resident set size (GNU time, /usr/bin/time). The targets, checked for RENDER in
# every mode: time <= 3 x its pipe baseline, peak memory <= input + 16 MiB; the exit
# status is 1 when one is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

render=$(realpath "${1:-build/release/render/tintora-render}")
other=${2:+$(realpath "$2")}
[ -x /usr/bin/time ] || {
  echo "render_bench: /usr/bin/time is missing (scripts/install-deps.sh --test installs it)" >&2
  exit 1
}

# The files live in memory (/dev/shm) when it can take them, so that the baseline's reads
# and the first run's writes do not meet the disk's writeback.
base_dir=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ] &&
  [ "$(df -k --output=avail /dev/shm | tail -n1)" -gt $((600 * 1024)) ]; then
  base_dir=/dev/shm
fi
work=$(mktemp -d "$base_dir/tintora-render-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# One line of 100 characters: 69 ASCII (words, markup characters, digits), 30 Chinese,
# and its line break; 160 bytes of UTF-8, 101 UTF-16 units once the break is CR LF.
line='Hello forum [b]bold[/b] <&> Tintora 2026 fades every character: 01234'
line+='你好世界渐变颜色测试，这是一段用于衡量速度的中文文字每个字色'

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Wall time of one shell command, in microseconds.
micros() {
  local start end
  start=$(date +%s%N)
  sh -c "$1"
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# Median of 5 runs of the peak resident set size of a command, in KiB.
peak_kib() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%M' -o "$work/rss" sh -c "$1" >/dev/null
    cat "$work/rss"
  done | median
}

mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }

echo "| characters | input | command | time (median) | ratio to the pipe | peak memory |"
echo "|---|---|---|---|---|---|"
status=0
for chars in 1000000 10000000; do
  rounds=$((chars > 1000000 ? 9 : 21))
  input="$work/in-$chars.txt"
  (set +o pipefail; yes "$line" | head -n $((chars / 100))) >"$input"
  [ "$(wc -m <"$input")" -eq "$chars" ] || { echo "render_bench: wrong input size" >&2; exit 1; }
  in_bytes=$(stat -c %s "$input")
  limit_kib=$((in_bytes / 1024 + 16 * 1024))
  # The merged code's length in characters, from --stats: one less forces the grouping.
  merged=$("$render" --merge --stats "$input" 2>&1 >/dev/null | sed -n 's/.*forum code \([0-9]*\) characters.*/\1/p')

  # Each mode: its name, its options, and whether RENDER must meet the targets.
  names=("tintora-render" "tintora-render, input from a pipe" "--blend oklab"
    "--via '#FF0000' --via '#0000FF'" "--merge" "--max-length $((merged - 1))" "--format ansi")
  opts=("" "" "--blend oklab" "--via FF0000 --via 0000FF" "--merge"
    "--max-length $((merged - 1))" "--format ansi")
  # Per mode: the baseline, RENDER and, when given, OTHER: a stride of 2 or 3 commands.
  stride=2
  [ -z "$other" ] || stride=3
  cmds=()
  for i in "${!names[@]}"; do
    out="$work/out-$i.txt"
    "$render" ${opts[$i]} "$input" >"$out"
    cmds+=("cat $out | cat >/dev/null")
    for exe in "$render" ${other:+"$other"}; do
      if [ "$i" -eq 1 ]; then
        cmds+=("cat $input | $exe | cat >/dev/null")
      else
        cmds+=("$exe ${opts[$i]} $input | cat >/dev/null")
      fi
    done
  done
  for i in "${!cmds[@]}"; do
    : >"$work/t$i"
    sh -c "${cmds[$i]}" # a warm-up run, not counted
  done
  for ((r = 0; r < rounds; r++)); do
    for i in "${!cmds[@]}"; do micros "${cmds[$i]}" >>"$work/t$i"; done
  done
  mb() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1e6}'; }
  ms() { awk -v t="$1" 'BEGIN {print t / 1000}'; }
  for ((m = 0; m < ${#names[@]}; m++)); do
    i=$((m * stride))
    name=${names[$m]}
    out_bytes=$(stat -c %s "$work/out-$m.txt")
    base=$(median <"$work/t$i")
    t=$(median <"$work/t$((i + 1))")
    ratio=$(awk -v a="$t" -v b="$base" 'BEGIN {printf "%.2f", a / b}')
    rss_kib=$(peak_kib "${cmds[$((i + 1))]% | cat >/dev/null}")
    printf '| %s | %s MB | `cat` of the output (%s MB) | %.1f ms | 1.00× | |\n' "$chars" \
      "$(mb "$in_bytes")" "$(mb "$out_bytes")" "$(ms "$base")"
    printf '| %s | %s MB | %s | %.1f ms | %s× | %s |\n' "$chars" "$(mb "$in_bytes")" "$name" \
      "$(ms "$t")" "$ratio" "$(mib "$rss_kib")"
    if [ -n "$other" ]; then
      to=$(median <"$work/t$((i + 2))")
      rss_other=$(peak_kib "${cmds[$((i + 2))]% | cat >/dev/null}")
      printf '| %s | %s MB | other: %s | %.1f ms | %s× (this one: %s× the other) | %s |\n' \
        "$chars" "$(mb "$in_bytes")" "$name" "$(ms "$to")" \
        "$(awk -v a="$to" -v b="$base" 'BEGIN {printf "%.2f", a / b}')" \
        "$(awk -v a="$t" -v b="$to" 'BEGIN {printf "%.2f", a / b}')" "$(mib "$rss_other")"
    fi
    if awk -v r="$ratio" 'BEGIN {exit !(r > 3)}'; then
      echo "render_bench: $name, $chars characters: time ratio $ratio is over 3" >&2
      status=1
    fi
    if [ "$rss_kib" -gt "$limit_kib" ]; then
      echo "render_bench: $name, $chars characters: peak memory $(mib "$rss_kib")" \
        "is over the input + 16 MiB, $(mib "$limit_kib")" >&2
      status=1
    fi
  done
  rss_html=$(peak_kib "$render --html $work/out.htm $input")
  printf '| %s | %s MB | tintora-render --html FILE | | | %s |\n' "$chars" \
    "$(awk -v b="$in_bytes" 'BEGIN {printf "%.1f", b / 1e6}')" "$(mib "$rss_html")"
  if [ "$rss_html" -gt "$limit_kib" ]; then
    echo "render_bench: --html, $chars characters: peak memory over the input + 16 MiB" >&2
    status=1
  fi
done
exit $status
