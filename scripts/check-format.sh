#!/usr/bin/env bash
# Fails, naming them, when C and C++ files under src/ tests/ tools/ bench/ are not formatted
# as .clang-format says. `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."
format="${CLANG_FORMAT:-clang-format}"
unformatted=()
while IFS= read -r -d '' file; do
  "$format" --dry-run -Werror "$file" > /dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' 'bench/*.c')
if ((${#unformatted[@]})); then
  printf 'not formatted with clang-format: %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "clang-format: every file is formatted"
