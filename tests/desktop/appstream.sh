# The AppStream listing of a staged installation (prefix /usr), checked by this
# release's appstreamcli. It needs no display, so it runs with the unit tests on
# every release the suite runs on.
set -euo pipefail
source "$ORVALO_SOURCE_DIR/tests/desktop/staging.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
install_staged "$tmp/root" /usr

# The AppStream listing that software centres read: valid with the menu entry it
# launches, without warnings. An info is accepted only when it is in the table of
# known ones: Debian 12's AppStream (0.16) predates the `developer` element, which
# Debian 13's (1.0) asks for in place of the old `developer_name`.
accepted_infos="unknown-tag developer"
listing=$tmp/root/usr/share/metainfo/org.orvalo_screensaver.orvalo.metainfo.xml
report=$(appstreamcli validate-tree --no-net "$tmp/root" 2>&1) ||
  desktop_fail "appstreamcli rejects the installed tree: $report"
while read -r issue; do
  grep -qxF "${issue#*: }" <<<"$accepted_infos" ||
    desktop_fail "appstreamcli: $issue"
done < <(sed -n 's/^ *\([EWI]\): [^ ]*:[0-9~]*: /\1: /p' <<<"$report")
[ "$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$listing")" = org.orvalo_screensaver.orvalo.desktop ] ||
  desktop_fail "the AppStream listing does not launch the menu entry"
# Its screenshots are the pictures in docs/, at their real size, under the
# project's https address.
homepage=$(sed -n 's/^Homepage: //p' "$ORVALO_SOURCE_DIR/debian/control")
[[ $homepage == https://*/ ]] || desktop_fail "debian/control's Homepage '$homepage' is no https address"
[ "$(xmllint --xpath 'string(/component/url[@type="homepage"])' "$listing")" = "$homepage" ] ||
  desktop_fail "the AppStream listing's homepage is not debian/control's $homepage"
# The licence it names is that of debian/copyright's "Files: *", in SPDX's words.
licence=$(awk '/^Files: \*$/ { files = 1 } files && /^License: / { print $2; exit }' "$ORVALO_SOURCE_DIR/debian/copyright")
case "$licence" in
  Expat) spdx=MIT ;;
  *) desktop_fail "debian/copyright's licence '$licence' has no SPDX name in this test" ;;
esac
[ "$(xmllint --xpath 'string(/component/project_license)' "$listing")" = "$spdx" ] ||
  desktop_fail "the AppStream listing's licence is not debian/copyright's $licence ($spdx)"
shots=$(xmllint --xpath 'count(//screenshot/image)' "$listing")
[ "$shots" -ge 2 ] || desktop_fail "the AppStream listing shows $shots screenshots"
for i in $(seq "$shots"); do
  image="(//screenshot/image)[$i]"
  url=$(xmllint --xpath "string($image)" "$listing")
  picture=$ORVALO_SOURCE_DIR/${url#"$homepage"}
  [[ $url == "$homepage"docs/*.png && -f $picture ]] ||
    desktop_fail "the screenshot $url is no picture of docs/ under $homepage"
  size="$(xmllint --xpath "string($image/@width)" "$listing") x $(xmllint --xpath "string($image/@height)" "$listing")"
  [[ $(file -b "$picture") == "PNG image data, $size,"* ]] ||
    desktop_fail "the screenshot $url is listed as $size: $(file -b "$picture")"
done

# What a software centre gets: the catalog that appstreamcli compose makes of the
# tree, as a distribution's archive does. A component without a valid category
# (one from the menu entry) or without an icon of at least 64 x 64 is left out of
# it, and so is never listed.
report=$(appstreamcli compose --no-net --no-color --print-report=full --result-root="$tmp/catalog" \
  --origin=orvalo "$tmp/root" 2>&1) || desktop_fail "appstreamcli compose fails: $report"
! grep -E '^ *[EW]: ' <<<"$report" >&2 || desktop_fail "appstreamcli compose: $report"
catalog=$tmp/catalog/usr/share/swcatalog/xml/orvalo.xml.gz
[ -f "$catalog" ] || desktop_fail "appstreamcli compose made no catalog: $report"
zcat "$catalog" >"$tmp/catalog.xml"
component="/components/component[id='org.orvalo_screensaver.orvalo']"
[ "$(xmllint --xpath "count($component)" "$tmp/catalog.xml")" = 1 ] ||
  desktop_fail "the catalog leaves the program out: $report"
for wanted in "$component/categories/category" "$component/icon[@type='cached'][@width='64']"; do
  [ "$(xmllint --xpath "count($wanted)" "$tmp/catalog.xml")" -ge 1 ] ||
    desktop_fail "the catalog has no $wanted"
done
echo ok
