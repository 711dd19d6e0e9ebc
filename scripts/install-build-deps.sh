#!/usr/bin/env bash
# Installs what building the programs needs on a fresh Debian 12 machine (as
# root): the compiler, CMake, Debian's FLAC, Ogg, Vorbis and Opus libraries,
# and the source packages' index, from which the build makes static
# libsndfile and libsoxr (scripts/build-audio-libs.sh). Does nothing when all
# of it is there already.
#
# The source index comes from where the machine's own binary packages come
# from: each Debian entry of its sources (deb822 .sources files or one-line
# sources.list entries) is written again as deb-src, so a machine on another
# mirror, or behind a proxy of its own, fetches the sources from there too.
#
#   install-build-deps.sh --print-deb-src   prints those entries and installs
#                                            nothing (APT_DIR and OS_RELEASE,
#                                            when set, stand for /etc/apt and
#                                            /etc/os-release)
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(g++ make cmake dpkg-dev pkg-config libflac-dev libogg-dev libvorbis-dev libopus-dev)
apt_dir=${APT_DIR:-/etc/apt}
os_release=${OS_RELEASE:-/etc/os-release}
ours=vowelstart-deb-src
sources=$apt_dir/sources.list.d/$ours.sources

# The files apt reads, in its order; with "mine", ours too.
source_files() {
  [[ -f $apt_dir/sources.list ]] && printf '%s\n' "$apt_dir/sources.list"
  local file
  for file in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    [[ ${1:-} == mine || $(basename "$file") != "$ours".* ]] && printf '%s\n' "$file"
  done
  return 0
}

have_sources() {
  local file
  while IFS= read -r file; do
    grep -qs '^Types:.*deb-src\|^[[:space:]]*deb-src[[:space:]]' "$file" && return 0
  done < <(source_files mine)
  return 1
}

# deb822 stanzas of type deb-src for the binary entries of this release
# (suites CODENAME and CODENAME-*: other vendors' suites have no sources
# here), with everything else the entry says (URIs, components, keys, ...).
print_deb_src() {
  local codename
  codename=$(. "$os_release" && printf '%s' "${VERSION_CODENAME:-}")
  if [[ -z $codename ]]; then
    echo "install-build-deps.sh: $os_release names no VERSION_CODENAME" >&2
    return 1
  fi
  local file entries written=0
  while IFS= read -r file; do
    case $file in
      *.sources) entries=$(awk -v codename="$codename" -f <(deb822_program) "$file") ;;
      *) entries=$(awk -v codename="$codename" -f <(one_line_program) "$file") ;;
    esac
    [[ -n $entries ]] || continue
    ((written++)) && echo
    printf '%s\n' "$entries"
  done < <(source_files)
  return 0
}

# Suites of this release, from a list separated by spaces.
suite_filter='
function ours(suite) { return suite == codename || index(suite, codename "-") == 1 }
function kept(list,   n, i, words, out) {
  n = split(list, words, /[ \t]+/)
  out = ""
  for (i = 1; i <= n; i++)
    if (words[i] != "" && ours(words[i])) out = out (out == "" ? "" : " ") words[i]
  return out
}'

deb822_program() {
  printf '%s\n' "$suite_filter"
  cat <<'AWK'
# A stanza is held field by field (continuation lines stay with theirs),
# then written again if it is enabled, holds deb and has suites of ours.
function flush(   i, suites) {
  if (count > 0 && binary && enabled) {
    suites = kept(suitesValue)
    if (suites != "") {
      if (written++) print ""
      print "Types: deb-src"
      for (i = 1; i <= count; i++) {
        if (names[i] == "types") continue
        if (names[i] == "suites") print "Suites: " suites
        else print text[i]
      }
    }
  }
  count = 0; binary = 0; enabled = 1; suitesValue = ""
}
BEGIN { count = 0; binary = 0; enabled = 1; written = 0 }
/^[ \t]*#/ { next }
/^[ \t]*$/ { flush(); next }
/^[ \t]/ { if (count > 0) text[count] = text[count] "\n" $0; next }
{
  name = tolower(substr($0, 1, index($0, ":") - 1))
  value = substr($0, index($0, ":") + 1)
  gsub(/^[ \t]+|[ \t]+$/, "", value)
  names[++count] = name
  text[count] = $0
  if (name == "types") binary = (" " value " ") ~ /[ \t]deb[ \t]/
  if (name == "enabled") enabled = tolower(value) != "no"
  if (name == "suites") suitesValue = value
}
END { flush() }
AWK
}

one_line_program() {
  printf '%s\n' "$suite_filter"
  cat <<'AWK'
# deb [options] URI SUITE COMPONENT...: options in brackets (signed-by=,
# arch=, trusted=) become the stanza's fields.
/^[ \t]*deb[ \t]/ {
  line = $0
  sub(/^[ \t]*deb[ \t]+/, "", line)
  sub(/[ \t]*#.*$/, "", line)
  options = ""
  if (substr(line, 1, 1) == "[") {
    options = substr(line, 2, index(line, "]") - 2)
    line = substr(line, index(line, "]") + 1)
    sub(/^[ \t]+/, "", line)
  }
  n = split(line, words, /[ \t]+/)
  if (n < 3 || !ours(words[2])) next
  components = words[3]
  for (i = 4; i <= n; i++) components = components " " words[i]
  if (written++) print ""
  print "Types: deb-src"
  print "URIs: " words[1]
  print "Suites: " words[2]
  print "Components: " components
  m = split(options, pairs, /[ \t]+/)
  for (i = 1; i <= m; i++) {
    key = substr(pairs[i], 1, index(pairs[i], "=") - 1)
    value = substr(pairs[i], index(pairs[i], "=") + 1)
    if (key == "signed-by") print "Signed-By: " value
    else if (key == "arch") print "Architectures: " value
    else if (key == "trusted") print "Trusted: " value
  }
}
AWK
}

if [[ ${1:-} == --print-deb-src ]]; then
  print_deb_src
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [[ ${#missing[@]} -eq 0 ]] && have_sources; then
  exit 0
fi

if ! have_sources; then
  entries=$(print_deb_src)
  if [[ -z $entries ]]; then
    echo "install-build-deps.sh: no Debian entry for this release in $apt_dir's sources to take deb-src from" >&2
    exit 1
  fi
  printf '%s\n' "$entries" >"$sources"
fi
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
