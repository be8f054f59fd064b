#!/usr/bin/env bash
# Holds every #include of the door and the board to the layers:
#   - the door's folders include only the door's folders (host/ among them);
#   - a board folder includes only itself, host/ and the folders it may use,
#     directly or through them, as board/CMakeLists.txt lists them;
#   - board/ holds no source file outside its folders but main.cpp.
# Usage: layers_check.sh SOURCE_DIR "door;dirs" folder[:used,used] ...
set -u
source_dir=$1
IFS=';' read -r -a door_dirs <<<"$2"
shift 2

declare -A direct
for layer in "$@"; do
  folder=${layer%%:*}
  used=""
  [[ $layer == *:* ]] && used=${layer#*:}
  direct[$folder]=${used//,/ }
done

# The folders a board folder may reach, itself included.
reachable() {
  local -A seen=()
  local queue=("$1") folder next
  while ((${#queue[@]})); do
    folder=${queue[0]}
    queue=("${queue[@]:1}")
    [[ -n ${seen[$folder]:-} ]] && continue
    seen[$folder]=1
    for next in ${direct[$folder]:-}; do queue+=("$next"); done
  done
  echo "${!seen[@]}"
}

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

# The quoted includes of a file, one "line:path" each.
includes() { grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$1" | sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/'; }

is_door_dir() {
  local dir
  for dir in "${door_dirs[@]}"; do [[ $1 == "$dir" ]] && return 0; done
  return 1
}

cd "$source_dir" || exit 2

for dir in "${door_dirs[@]}"; do
  for file in "$dir"/*.cpp "$dir"/*.h; do
    [[ -f $file ]] || continue
    while IFS=: read -r line path; do
      top=${path%%/*}
      [[ $path == */* ]] || continue
      is_door_dir "$top" || fault "$file:$line: the door includes $path"
    done < <(includes "$file")
  done
done

for file in board/*.cpp board/*.h; do
  [[ -f $file && $file != board/main.cpp ]] && fault "$file: stands outside board's folders"
done

for folder in "${!direct[@]}"; do
  allowed=" $(reachable "$folder") "
  for file in board/"$folder"/*.cpp board/"$folder"/*.h; do
    [[ -f $file ]] || continue
    while IFS=: read -r line path; do
      [[ $path == */* ]] || continue
      top=${path%%/*}
      if [[ $top == board ]]; then
        used=${path#board/}
        used=${used%%/*}
        [[ $allowed == *" $used "* ]] || fault "$file:$line: board/$folder may not include $path"
      elif [[ $top != host ]]; then
        fault "$file:$line: board/$folder may not include $path"
      fi
    done < <(includes "$file")
  done
done

for dir in board/*/; do
  folder=$(basename "$dir")
  [[ -n ${direct[$folder]+set} ]] || fault "board/$folder: a folder board/CMakeLists.txt does not list"
done

if ((faults)); then
  echo "$faults include(s) break the layers"
  exit 1
fi
echo "every include keeps to the layers"
