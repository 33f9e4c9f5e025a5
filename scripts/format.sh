#!/usr/bin/env bash
# Applies clang-format (the tree's .clang-format) to the C++ sources in src/ tests/ bench/
# fuzz/ tools/ (*.cpp, *.h).
#   scripts/format.sh                 rewrites every file that differs
#   scripts/format.sh --check         lists the files that differ and changes nothing;
#                                     exit 1 when there is one
#   scripts/format.sh [--check] FILE...   only the files named
# The tree is formatted with Debian's clang-format (version 14 on Debian 12); another version
# may lay some lines out differently.  MX_CLANG_FORMAT names another program.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
tool=${MX_CLANG_FORMAT:-clang-format}
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "format: $tool not found; install it with \`sudo apt-get install clang-format\`" >&2
    exit 2
fi

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    mapfile -t files < <(find src tests bench fuzz tools -type f \( -name '*.cpp' -o -name '*.h' \) |
                         LC_ALL=C sort)
fi

differ=()
for file in "${files[@]}"; do
    # Only C++ sources: a script or a text named by mistake is left as it is.
    case "$file" in *.cpp | *.h) ;; *) continue ;; esac
    if ! "$tool" --style=file "$file" | cmp -s - "$file"; then differ+=("$file"); fi
done

if [ "$check" -eq 1 ]; then
    if [ ${#differ[@]} -eq 0 ]; then
        echo "format: ${#files[@]} files, all formatted"
        exit 0
    fi
    printf '%s\n' "${differ[@]}"
    echo "format: ${#differ[@]} of ${#files[@]} files differ from .clang-format" \
         "($("$tool" --version | head -1)); scripts/format.sh rewrites them" >&2
    exit 1
fi
for file in "${differ[@]}"; do
    "$tool" --style=file -i "$file"
    echo "formatted $file"
done
echo "format: ${#differ[@]} of ${#files[@]} files rewritten"
