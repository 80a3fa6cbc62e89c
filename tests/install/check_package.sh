# The Debian package made from this build: named with the project's version, holding the
# installed files under /usr, depending on what its binary links (found by dpkg-shlibdeps), and
# passing lintian without errors. Nothing here needs the network.
here=$(dirname "$0")
source "$here/common.sh"
cpack --config "$OSTREL_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb="$work/out/ostrel_${OSTREL_VERSION}_${arch}.deb"
[ -f "$deb" ] || { ls "$work/out"; fail "no package named $(basename "$deb")"; }

[ "$(dpkg-deb -f "$deb" Package)" = ostrel ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$OSTREL_VERSION" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Debian 13 renamed libraries for the 64-bit time_t (libqt6core6t64): either name counts.
for library in libqt6core6 libqt6widgets6 libqt6svg6 libsqlite3-0 libxcb1 libxkbcommon-x11-0 qt6-qpa-plugins; do
  grep -qE "(^|[ ,|])${library}(t64)?( |,|$)" <<<"$depends" || fail "the package does not depend on $library"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/ostrel ./usr/share/applications/ostrel.desktop \
            ./usr/share/icons/hicolor/256x256/apps/ostrel.png ./usr/share/icons/hicolor/scalable/apps/ostrel.svg \
            ./usr/share/icons/hicolor/scalable/apps/ostrel-tray-symbolic.svg \
            ./usr/share/icons/hicolor/scalable/apps/ostrel-tray-light-symbolic.svg \
            ./usr/share/icons/hicolor/scalable/apps/ostrel-tray.svg \
            ./usr/share/icons/hicolor/scalable/apps/ostrel-tray-light.svg \
            ./usr/share/metainfo/local.ostrel.app.metainfo.xml ./usr/share/doc/ostrel/copyright \
            ./usr/share/gnome-shell/extensions/ostrel@local.ostrel.app/extension.js \
            ./usr/share/gnome-shell/extensions/ostrel@local.ostrel.app/metadata.json; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# The packaged GNOME Shell extension knows the packaged program by the mark in its executable.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/ostrel > "$work/packaged-ostrel"
readelf -n "$work/packaged-ostrel" | grep -q '^ *Ostrel ' || fail "the packaged ostrel carries no mark"
owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" {print $6, $2}')
[ -z "$owners" ] || fail "files not owned by root: $owners"

lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail "lintian found errors"
echo "ok: $(basename "$deb")"
