# `cmake --install` into a temporary prefix puts exactly the expected files there, each with the
# right mode; the icons have the sizes their folders name, and the installed program runs.
here=$(dirname "$0")
source "$here/common.sh"
prefix="$work/prefix"
cmake --install "$OSTREL_BUILD_DIR" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

expected="bin/ostrel
share/applications/ostrel.desktop
share/doc/ostrel/changelog.gz
share/doc/ostrel/copyright"
for side in $OSTREL_ICON_SIZES; do
  expected+=$'\n'"share/icons/hicolor/${side}x${side}/apps/ostrel.png"
done
expected+=$'\n'"share/icons/hicolor/scalable/apps/ostrel.svg
share/icons/hicolor/scalable/apps/ostrel-tray-light-symbolic.svg
share/icons/hicolor/scalable/apps/ostrel-tray-light.svg
share/icons/hicolor/scalable/apps/ostrel-tray-symbolic.svg
share/icons/hicolor/scalable/apps/ostrel-tray.svg
share/metainfo/local.ostrel.app.metainfo.xml"
extension="share/gnome-shell/extensions/ostrel@local.ostrel.app"
expected+=$'\n'"$extension/extension.js
$extension/metadata.json
$extension/schemas/gschemas.compiled
$extension/schemas/org.gnome.shell.extensions.ostrel.gschema.xml"
expected=$(sort <<<"$expected")
installed=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort)
echo "Installed:"
sed 's/^/  /' <<<"$installed"
[ "$installed" = "$expected" ] || fail "the installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$installed") || true)"

# The program is executable by everyone, everything else readable, and no folder is closed.
[ "$(stat -c %a "$prefix/bin/ostrel")" = 755 ] || fail "bin/ostrel is not mode 755"
others=$(cd "$prefix" && find . -type f ! -path ./bin/ostrel ! -perm 644 -printf '%P %m\n')
[ -z "$others" ] || fail "files not mode 644: $others"
folders=$(cd "$prefix" && find . -mindepth 1 -type d ! -perm 755 -printf '%P %m\n')
[ -z "$folders" ] || fail "folders not mode 755: $folders"

# Each bitmap is as large as its folder says (a PNG's width and height are in its IHDR chunk).
for side in $OSTREL_ICON_SIZES; do
  png="$prefix/share/icons/hicolor/${side}x${side}/apps/ostrel.png"
  size=$(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
assert d[:8]==b"\x89PNG\r\n\x1a\n" and d[12:16]==b"IHDR"
print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png") || fail "$png is not a PNG"
  [ "$size" = "${side}x${side}" ] || fail "$png is $size"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/ostrel.svg" || fail "the scalable icon is not SVG"
# The tray's icons, found by the names the program hands to StatusNotifier hosts.
for tray in ostrel-tray-symbolic ostrel-tray-light-symbolic ostrel-tray ostrel-tray-light; do
  grep -q 'ColorScheme-Text' "$prefix/share/icons/hicolor/scalable/apps/$tray.svg" \
    || fail "the tray icon $tray is not a symbolic SVG"
done

# The installed entry and metadata still validate where they landed, and the entry's icon is
# found by its name in the hicolor theme.
desktop-file-validate "$prefix/share/applications/ostrel.desktop" || fail "installed desktop entry"
validate_metainfo "$prefix/share/metainfo/local.ostrel.app.metainfo.xml" || fail "installed metadata"
icon=$(sed -n 's/^Icon=//p' "$prefix/share/applications/ostrel.desktop")
[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the entry's icon $icon is not in hicolor"
gzip -t "$prefix/share/doc/ostrel/changelog.gz" || fail "the changelog is not gzip"

# The GNOME Shell extension, and the mark by which it knows the program installed beside it (as
# every copy of Ostrel) in its executable.
python3 - "$prefix/$extension/metadata.json" <<'PY' || fail "the extension's metadata"
import json, sys
metadata = json.load(open(sys.argv[1]))
assert metadata["uuid"] == "ostrel@local.ostrel.app", metadata["uuid"]
assert "ostrel-program" not in metadata, metadata
assert metadata["settings-schema"] == "org.gnome.shell.extensions.ostrel"
PY
readelf -n "$prefix/bin/ostrel" | grep -q '^ *Ostrel ' || fail "the installed ostrel carries no mark"
glib-compile-schemas --dry-run --strict "$prefix/$extension/schemas" || fail "the extension's schema"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" "$prefix/bin/ostrel" --version)
[ "$version" = "Ostrel $OSTREL_VERSION" ] || fail "the installed ostrel --version said: $version"
echo "ok: installed into $prefix"
