# Sourced by the benchmark scripts that take rounds in turns across builds:
# prints their results as one table, a row a figure and a column a build.
# RESULTS holds lines "BUILD FIGURE... VALUE" (BUILD the index of bins[]);
# each cell is the median of that figure's values over the rounds.
# Usage: medians_table RESULTS LABEL_WIDTH CELL_WIDTH FIGURE...
medians_table() {
  local results=$1 label_width=$2 cell_width=$3 figure i
  shift 3
  printf "%-${label_width}s" "figure"
  for i in "${!bins[@]}"; do printf "%${cell_width}s" "build $i"; done
  echo
  for figure in "$@"; do
    printf "%-${label_width}s" "$figure"
    for i in "${!bins[@]}"; do
      { grep "^$i $figure " "$results" || true; } | awk '{print $NF}' | sort -g |
        awk -v w="$cell_width" '{v[NR] = $1} END {if (NR) printf "%" w "s", v[int((NR + 1) / 2)]; else printf "%" w "s", "-"}'
    done
    echo
  done
  for i in "${!bins[@]}"; do echo "build $i: ${bins[$i]}"; done
}
