# Sourced by the scripts that build: install_missing MODE ENTRY...
# Each ENTRY is "package:path-pattern", the pattern showing the package is there. Missing
# packages are installed through apt-get when run as root; otherwise MODE says what follows:
# "skip" warns that the tests needing them are skipped, "stop" ends the script.
install_missing() {
  local mode=$1 entry
  shift
  local missing=()
  for entry in "$@"; do
    compgen -G "${entry#*:}" >/dev/null || missing+=("${entry%%:*}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  elif [ "$mode" = stop ]; then
    echo "Missing: ${missing[*]} (install them, e.g. sudo apt-get install ${missing[*]})" >&2
    exit 1
  else
    echo "Missing (install them, e.g. sudo apt-get install ${missing[*]}): tests that need them are skipped." >&2
  fi
}
