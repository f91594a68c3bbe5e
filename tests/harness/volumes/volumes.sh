#!/bin/bash
# Test volumes as Wine drive letters in $WINEPREFIX.
#   volumes.sh mount LETTER MOUNTDIR TOTAL FREE   (exact figures: multiples of 4096 bytes)
#   volumes.sh small LETTER MOUNTDIR SIZE         (a tmpfs of SIZE bytes that files can fill;
#                                                  its folder `ro` shows its folder `rw`
#                                                  read-only; needs root)
#   volumes.sh unmount LETTER MOUNTDIR
# Each may be repeated: mount and small replace a volume already there, unmount of nothing is
# fine.
set -euo pipefail

here=$(dirname "$(readlink -f "$0")")

link() { echo "${WINEPREFIX:?WINEPREFIX must be set}/dosdevices/${1,,}:"; }

unmount() {
    rm -f "$(link "$1")"
    if findmnt -rn --mountpoint "$2/ro" >/dev/null; then
        umount "$2/ro" 2>/dev/null || umount -l "$2/ro"
    fi
    # findmnt also sees a mount whose daemon has died, which mountpoint cannot stat.
    if findmnt -rn --mountpoint "$2" >/dev/null; then
        fusermount3 -u "$2" 2>/dev/null || umount -l "$2"
    fi
}

mount() {
    unmount "$1" "$2"
    mkdir -p "$2"
    /usr/bin/python3 "$here/figures_fs.py" "$2" "$3" "$4"
    for _ in $(seq 50); do
        mountpoint -q "$2" && break
        sleep 0.1
    done
    mountpoint -q "$2" || { echo "volumes.sh: $2 did not mount" >&2; exit 1; }
    ln -sfn "$(readlink -f "$2")" "$(link "$1")"
}

small() {
    unmount "$1" "$2"
    mkdir -p "$2"
    command mount -t tmpfs -o "size=$3,mode=0777" spacegauge-small "$2"
    mkdir "$2/rw" "$2/ro"
    # As root, permissions stop no write: only a read-only mount does.
    command mount --bind "$2/rw" "$2/ro"
    command mount -o remount,bind,ro "$2/ro"
    ln -sfn "$(readlink -f "$2")" "$(link "$1")"
}

usage() {
    echo "usage: volumes.sh mount LETTER MOUNTDIR TOTAL FREE | small LETTER MOUNTDIR SIZE |" \
        "unmount LETTER MOUNTDIR" >&2
    exit 2
}

case "${1:-}:$#" in
mount:5) mount "$2" "$3" "$4" "$5" ;;
small:4) small "$2" "$3" "$4" ;;
unmount:3) unmount "$2" "$3" ;;
*) usage ;;
esac
