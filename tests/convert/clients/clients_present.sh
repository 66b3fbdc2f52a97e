# SPDX-License-Identifier: MIT
# require_clients TOOL...: the scripts that open our outputs in other programs skip (exit 77)
# when one of the programs, or Debian's python3-docx and python3-odf, is not installed
# (tools/install-deps installs them). $python is Debian's Python, whatever python3 comes first
# on the PATH.
python=/usr/bin/python3
require_clients() {
  local tool
  for tool in "$@" "$python"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skip: $tool is not installed (tools/install-deps)"
      exit 77
    fi
  done
  if ! "$python" -c 'import docx, odf' 2>/dev/null; then
    echo "skip: python3-docx or python3-odf is not installed (tools/install-deps)"
    exit 77
  fi
}
