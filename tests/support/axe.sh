# shellcheck shell=bash
# Sourced by the browser tests: axe-core, which checks a page's
# accessibility in the tests only, installed from npm into NODE_DIR when it
# is not there yet.
#   axe_script NODE_DIR    prints the path of axe.min.js
readonly axe_version=4.14.1

axe_script() {
  local axe="$1/node_modules/axe-core/axe.min.js"
  if ! grep -qF "axe v$axe_version" "$axe" 2>/dev/null; then
    mkdir -p "$1"
    npm install --prefix "$1" --no-audit --no-fund --no-save --loglevel=error "axe-core@$axe_version" >&2
  fi
  printf '%s\n' "$axe"
}
