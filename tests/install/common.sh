# Shared by the install checks: a temporary folder that goes with the check, and failing loudly.
set -euo pipefail
: "${OSTREL_BUILD_DIR:?run through CTest}"
work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Checks AppStream metadata without the network. Ostrel has no homepage to name: AppStream 1.0
# and later warn of the missing one (and so refuse the file), so that stays a remark as in 0.16,
# which does not know the tag.
validate_metainfo() {
  local overrides=()
  if dpkg --compare-versions "$(appstreamcli --version | sed -n 's/^AppStream version: //p')" ge 1.0; then
    overrides=(--override=url-homepage-missing=info)
  fi
  appstreamcli validate --no-net "${overrides[@]}" "$@"
}
