#!/bin/sh
# Adds Vitrelle to the desktop's application menu: installs vitrelle.desktop, with the
# full path of this folder, into ~/.local/share/applications (or $XDG_DATA_HOME).
# "add-to-menu.sh --remove" takes it out again. Run it again after moving the folder.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
entry=$apps/vitrelle.desktop

case "${1:-}" in
  "") ;;
  --remove)
    rm -f "$entry"
    echo "removed $entry"
    exit 0 ;;
  --help|-h)
    echo "usage: add-to-menu.sh [--remove]"
    exit 0 ;;
  *)
    echo "add-to-menu.sh: unknown option $1" >&2
    echo "usage: add-to-menu.sh [--remove]" >&2
    exit 2 ;;
esac

case "$here" in
  *"
"*) echo "add-to-menu.sh: $here: a folder name with a line break cannot go into a menu entry" >&2
      exit 1 ;;
esac
for f in vitrelle vitrelle.png vitrelle.desktop; do
  [ -e "$here/$f" ] || { echo "add-to-menu.sh: $here/$f: missing; unpack the whole archive" >&2; exit 1; }
done

# A desktop entry's values escape a backslash as \\; inside Exec's double quotes ", `, $
# and \ take one more backslash first, and % is doubled.
value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g'; }
quoted_exec() { printf '"%s"' "$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')"; }

exec_line="Exec=$(quoted_exec "$here/vitrelle") %f"
# Launchers look for the program named first in Exec before they undo the %% escapes, so a
# folder name with a % would never be found: there the program is started through env.
case "$here" in
  *%*) exec_line="Exec=env $(quoted_exec "$here/vitrelle") %f" ;;
esac
path_line="Path=$(value "$here")"
icon_line="Icon=$(value "$here/vitrelle.png")"

mkdir -p "$apps"
tmp=$(mktemp "$apps/.vitrelle.desktop.XXXXXX")
trap 'rm -f "$tmp"' EXIT
while IFS= read -r line; do
  case "$line" in
    "#"*) ;;
    Exec=*) printf '%s\n%s\n' "$exec_line" "$path_line" ;;
    Icon=*) printf '%s\n' "$icon_line" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/vitrelle.desktop" >"$tmp"
chmod 644 "$tmp"
mv "$tmp" "$entry"
trap - EXIT
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" 2>/dev/null || true
echo "added $entry"
