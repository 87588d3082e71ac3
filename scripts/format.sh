#!/usr/bin/env bash
# Formats every C++ file of the tree in place.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs -r clang-format -i
git ls-files --others --exclude-standard '*.cpp' '*.h' | xargs -r clang-format -i
