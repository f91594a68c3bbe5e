#!/usr/bin/env bash
# Runs the x86 reference host against the x86 DLL in a 32-bit Wine: the main scenario plus
# every handler, with the stack pointer checked around each call. Exit 0 passed, 1 failed,
# 77 skipped: no 32-bit Wine could be had here. The product is the 32-bit DLL, so in CI
# (CI=true) a 32-bit Wine that could be installed but was not set up is a failure, not a skip.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${SPACEGAUGE_BUILD:-$root/build}
stage=$build/x86/stage
x86wine=$root/../shared/x86-wine

scripts/x86-wine.sh
case $? in
    0) run=("$x86wine/run") ;;
    77)
        # Without the tool, a 32-bit Wine of the system's own may still be there.
        if /usr/lib/wine/wine --version >/dev/null 2>&1; then
            run=(/usr/lib/wine/wine)
        else
            echo "!!! x86 smoke SKIPPED: the x86 DLL did not run"
            exit 77
        fi
        ;;
    *)
        if [ "${CI:-}" = true ]; then
            echo "x86 smoke FAILED: the 32-bit Wine could not be set up"
            exit 1
        fi
        echo "!!! x86 smoke SKIPPED: the x86 DLL did not run (in CI this fails the run)"
        exit 77
        ;;
esac

# A click must open something harmless: the recorder, which writes down its arguments.
rm -f "$stage/click_recorder.log"
winpath() { echo "Z:${1//\//\\}"; }
printf '[Spacegauge1]\r\nCommand=!!%s!! smoke "x y"\r\n' "$(winpath "$stage/click_recorder.exe")" \
    >"$stage/Docklets/Spacegauge/settings.ini"

out=$("${run[@]}" "$stage/refhost.exe" --test stackcheck magic init rect:1:128x128 create:1:1 \
      "draw:1:$(winpath "$stage/smoke.png")" click:12345 edit:1 stub2 stub5 stub6 finalize unload 2>&1 | tr -d '\r')
rc=$?
rm -f "$stage/Docklets/Spacegauge/settings.ini"
echo "$out" | grep -v HostGetInstanceIndex
if [ "$rc" != 0 ]; then
    echo "x86 smoke FAILED (reference host exit $rc)"
    exit 1
fi
# The recorder puts its log in place whole; the bound only ends the wait for one that never
# started.
for _ in $(seq 600); do [ -s "$stage/click_recorder.log" ] && break; sleep 0.1; done
if ! grep -q '^arg=x y$' "$stage/click_recorder.log" 2>/dev/null; then
    echo "x86 smoke FAILED: the click did not open the recorder with its parameters"
    exit 1
fi
# A dock that answers redraw requests synchronously, finalizing the plug-in while one is in
# flight: the refresh thread waits for the host's thread, which waits for the refresh thread.
printf '[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n' >"$stage/Docklets/Spacegauge/settings.ini"
out=$("${run[@]}" "$stage/refhost.exe" --test stackcheck init rect:1:128x128 create:1:1 \
      syncredraw:300 provoke:1:60000 finalize unload 2>&1 | tr -d '\r')
rc=$?
rm -f "$stage/Docklets/Spacegauge/settings.ini"
echo "$out" | grep -E '^(provoke|finalize)|in flight|took|FAULT'
if [ "$rc" != 0 ] || ! grep -q 'a redraw request is in flight' <<<"$out"; then
    echo "x86 smoke FAILED: finalization with a synchronous redraw in flight (exit $rc)"
    exit 1
fi
# The dock finalizes and unloads the plug-in from inside its synchronous answer to a redraw
# request, while the refresh thread that asked waits for that answer; then it initializes the
# plug-in again while a request is in flight. The bound only turns a hang into a failure.
printf '[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n' >"$stage/Docklets/Spacegauge/settings.ini"
out=$(timeout 300 "${run[@]}" "$stage/refhost.exe" --test stackcheck init rect:1:128x128 create:1:1 \
      syncredraw:1500 answer:unload provoke:1:60000 answered:60000 2>&1 | tr -d '\r')
rc=$?
echo "$out" | grep -E '^(provoke|answered)|in flight|nested|FAULT'
if [ "$rc" != 0 ] || ! grep -q 'nested Q_Finalization and FreeLibrary inside the synchronous redraw answer: returned true' <<<"$out"; then
    rm -f "$stage/Docklets/Spacegauge/settings.ini"
    echo "x86 smoke FAILED: finalization inside a synchronous redraw answer (exit $rc)"
    exit 1
fi
out=$(timeout 300 "${run[@]}" "$stage/refhost.exe" --test stackcheck init rect:1:128x128 create:1:1 \
      syncredraw:1500 provoke:1:60000 init create:1:1 finalize unload 2>&1 | tr -d '\r')
rc=$?
rm -f "$stage/Docklets/Spacegauge/settings.ini"
echo "$out" | grep -E '^(provoke|init|finalize)|in flight|took|FAULT'
if [ "$rc" != 0 ] || ! grep -q 'a redraw request is in flight' <<<"$out"; then
    echo "x86 smoke FAILED: a second initialization with a synchronous redraw in flight (exit $rc)"
    exit 1
fi
# A share that has gone away: every call that names S: waits 3 s in the calling thread only,
# as on Windows. The icon and the click on it must leave the dock's thread alone, and the click
# must still open the program with its parameters. Both run on the share's one worker, the
# click after the icon's look and read: three calls of 3 s before the program starts.
share=$stage/stalled_share
mkdir -p "$share"
cp "$stage/Docklets/Spacegauge/default.png" "$share/icon.png"
cp "$stage/click_recorder.exe" "$share/"
rm -f "$share/click_recorder.log"
printf '[Spacegauge1]\r\nIconSource=S:\\icon.png\r\nCommand=!!S:\\click_recorder.exe!! stalled\r\n' \
    >"$stage/Docklets/Spacegauge/settings.ini"
out=$("${run[@]}" "$stage/refhost.exe" --test stackcheck "slowshare:S:3000:$(winpath "$share")" \
      init rect:1:128x128 create:1:1 "draw:1:$(winpath "$stage/stalled.png")" click wait:12000 \
      finalize unload 2>&1 | tr -d '\r')
rc=$?
rm -f "$stage/Docklets/Spacegauge/settings.ini"
echo "$out" | grep -E '^(slowshare|draw|click)|slow share|took|FAULT'
for _ in $(seq 600); do [ -s "$share/click_recorder.log" ] && break; sleep 0.1; done
if [ "$rc" != 0 ] || ! grep -qE "^slow share: [1-9][0-9]* calls, 0 on the dock's thread" <<<"$out" ||
   ! grep -q '^arg=stalled$' "$share/click_recorder.log" 2>/dev/null; then
    echo "x86 smoke FAILED: the icon or the click on a stalled share (exit $rc)"
    exit 1
fi
rm -rf "$share" "$stage/stalled.png"
# A dock whose redraw service takes a lock it holds while it finalizes, with a refresh thread's
# request waiting for that lock: finalization returns; past 20 s it is reported HUNG.
printf '[Spacegauge1]\r\nUpdate=1\r\nCommand=\r\n' >"$stage/Docklets/Spacegauge/settings.ini"
out=$(timeout 300 "${run[@]}" "$stage/refhost.exe" --test stackcheck init rect:1:128x128 create:1:1 \
      lock provoke:1:60000 locked:finalize:20000 unload 2>&1 | tr -d '\r')
rc=$?
rm -f "$stage/Docklets/Spacegauge/settings.ini"
echo "$out" | grep -E '^(provoke|locked)|in flight|HUNG|returned with|FAULT'
if [ "$rc" != 0 ] || ! grep -q 'Q_Finalization returned with the lock held' <<<"$out"; then
    echo "x86 smoke FAILED: finalization while a redraw request waits for the dock's lock (exit $rc)"
    exit 1
fi
echo "x86 smoke passed"
