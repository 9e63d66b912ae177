# shellcheck shell=bash
# The one installer of the Debian packages that `run` and fuzz/run.sh need:
# source it, then call install_missing with the packages.
# Installs those of the packages named that dpkg does not know as installed,
# after one `apt-get update` (a new machine's lists may be empty).
install_missing() { # the packages
    local missing=() package sudo=""
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing ${missing[*]}"
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}
