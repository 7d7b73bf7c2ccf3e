#!/usr/bin/env bash
# Makes the Debian package of a build (cpack -G DEB), checks that it holds the man pages, the
# metainfo, the icons and the three shells' completions, installs it with apt on a clean Debian
# 12 root made by debootstrap (with shared-mime-info, whose trigger registers the message type),
# and runs both programs from it: a headless transfer that the receiver decodes, the window with
# no display (quelm's own message comes first), and the window on an X server of ours, ended by
# SIGTERM. About a minute, most of it debootstrap. Needs root (debootstrap, chroot) and Debian's
# mirror.
# usage: deb_clean_root_test.sh BUILD_DIR        (exit 77: skipped, not root)
set -euo pipefail
build="$(cd "$1" && pwd)"
mirror="${QUELM_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into a clean root needs root (debootstrap, chroot)"
  exit 77
fi
for tool in debootstrap cpack dpkg-deb unshare Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (run scripts/setup)"; exit 1; }
done

work="$(mktemp -d /tmp/quelm-clean-root.XXXXXX)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # The chroot's mounts live in a mount namespace of their own and are gone with it.
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

echo "package: cpack -G DEB"
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/package/quelm_*_amd64.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "package: $(basename "$deb"), Depends: $depends"
for library in libsdl2-2.0-0 libpng16-16 libsndfile1; do
  [[ ", $depends" == *", $library "* ]] || fail "Depends lacks $library"
done
copyright="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quelm/copyright)" ||
  fail "no copyright file"
[[ "$copyright" == *$'\nLicense: MIT\n'* ]] || fail "the copyright file does not name the MIT licence"
contents="$(dpkg-deb --fsys-tarfile "$deb" | tar -t)"
for file in usr/share/man/man1/quelm.1.gz usr/share/man/man1/quelm-decode.1.gz \
    usr/share/metainfo/org.example.quelm.metainfo.xml usr/share/applications/quelm.desktop \
    usr/share/icons/hicolor/scalable/apps/quelm.svg usr/share/icons/hicolor/48x48/apps/quelm.png \
    usr/share/icons/hicolor/128x128/apps/quelm.png usr/share/icons/hicolor/256x256/apps/quelm.png \
    usr/share/mime/packages/quelm.xml usr/share/doc/quelm/changelog.gz \
    usr/share/bash-completion/completions/quelm usr/share/bash-completion/completions/quelm-decode \
    usr/share/zsh/vendor-completions/_quelm usr/share/zsh/vendor-completions/_quelm-decode \
    usr/share/fish/vendor_completions.d/quelm.fish \
    usr/share/fish/vendor_completions.d/quelm-decode.fish \
    usr/share/fish/vendor_functions.d/__quelm_files.fish; do
  grep -qx "\./$file" <<<"$contents" || fail "the package lacks /$file"
done
# The service's units start it where the package puts it (not where the build's prefix would).
for unit in usr/lib/systemd/system/quelmd.service usr/lib/systemd/user/quelmd.service; do
  grep -qx "\./$unit" <<<"$contents" || continue
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$unit" | grep -qx 'ExecStart=/usr/bin/quelmd' ||
    fail "/$unit does not start /usr/bin/quelmd"
done
# No maintainer script: the triggers of the packages that keep the MIME, desktop and icon
# databases do their work.
control="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)"
for script in preinst postinst prerm postrm; do
  grep -qx "\./$script" <<<"$control" && fail "the package has a $script"
done

echo "clean root: debootstrap --variant=minbase bookworm"
root="$work/root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; fail "debootstrap from $mirror"; }
cp "$deb" "$root/tmp/"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(cat "$work/display")"

# Inside a mount namespace: /proc and the host's X socket folder mounted into the root.
export root display deb_name="$(basename "$deb")"
unshare -m bash -euo pipefail <<'NAMESPACE'
mkdir -p "$root/tmp/.X11-unix"
mount -t proc proc "$root/proc"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

echo "clean root: apt install ./$deb_name shared-mime-info"
in_root sh -c "cd /tmp && apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
  apt install -y -q ./$deb_name shared-mime-info" >"$root/tmp/apt.log" 2>&1 ||
  { tail -30 "$root/tmp/apt.log"; echo "FAIL: apt install"; exit 1; }
[ -f "$root/usr/share/mime/application/x-quelm-message.xml" ] ||
  { echo "FAIL: the MIME type of message files is not in the database after the install"; exit 1; }

echo "clean root: quelm with no display"
if in_root quelm >/dev/null 2>"$root/tmp/no-display.log"; then
  echo "FAIL: quelm with no display exited 0"; exit 1
fi
case "$(head -1 "$root/tmp/no-display.log")" in
  "quelm: no display to open a window on"*) ;;
  *) cat "$root/tmp/no-display.log"; echo "FAIL: a line before quelm's own with no display"; exit 1 ;;
esac

echo "clean root: quelm --headless and quelm-decode"
in_root sh -c 'cd /tmp && printf "F1 \"Clean root\" F8" |
  quelm --headless --keys - --wav sent.wav --screenshot shown.png && quelm-decode sent.wav' \
  >"$root/tmp/run.log" 2>&1 || { cat "$root/tmp/run.log"; echo "FAIL: the programs"; exit 1; }
grep -q "complete: blocks 0 to 11 all good" "$root/tmp/run.log" ||
  { cat "$root/tmp/run.log"; echo "FAIL: the receiver did not get all twelve blocks"; exit 1; }

echo "clean root: the window on $display"
in_root DISPLAY="$display" SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=/tmp quelm \
  >"$root/tmp/window.log" 2>&1 &
quelm_pid=$!
if ! DISPLAY="$display" timeout 20 xdotool search --sync --name '^QUELM editor' >/dev/null; then
  kill "$quelm_pid" 2>/dev/null || true
  cat "$root/tmp/window.log"
  echo "FAIL: no window appeared"
  exit 1
fi
kill -TERM "$quelm_pid"
wait "$quelm_pid" || true
NAMESPACE
echo "PASS: the package installs on a clean Debian 12 and both programs run from it"
