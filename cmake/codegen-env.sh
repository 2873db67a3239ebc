#!/bin/sh
# Runs a custom build command so that what Qt's code generators write depends only on
# their inputs, never on the checkout or the run: then ccache serves the generated units
# of one tree to every other clone and worktree.
#
# - rcc stores each file's modification time, which in a fresh clone is the time of the
#   checkout. The QML disk cache keys resource files it has not compiled on that time,
#   so it must still change when the content does: it is derived from the content.
# - qmlcachegen declares each compiled function's locals in the order of a hash over
#   pointers, which differs from run to run; the declarations (no initialisers, all
#   before the first statement) are put in a fixed order.

case ${1##*/} in
rcc | rcc.exe)
  if [ -z "${SOURCE_DATE_EPOCH:-}" ] && [ -z "${QT_RCC_SOURCE_DATE_OVERRIDE:-}" ]; then
    tool=$1
    sum=$(
      for arg in "$@"; do
        case $arg in
        *.qrc) "$tool" --list "$arg" ;;
        esac
      done | while IFS= read -r f; do cat "$f"; done | cksum
    ) && {
      crc=${sum%% *}
      # rcc takes seconds and treats 0 as unset.
      QT_RCC_SOURCE_DATE_OVERRIDE=$((crc + 1))
      export QT_RCC_SOURCE_DATE_OVERRIDE
    }
  fi
  ;;
qmlcachegen | qmlcachegen.exe)
  out=
  prev=
  for arg in "$@"; do
    case $prev in -o | --output) out=$arg ;; esac
    prev=$arg
  done
  "$@" || exit
  [ -n "$out" ] && [ -f "$out" ] || exit 0
  LC_ALL=C awk '
    function flush(   i, j, t) {
      for (i = 2; i <= n; i++) {
        t = buf[i]
        for (j = i - 1; j >= 1 && buf[j] > t; j--) buf[j + 1] = buf[j]
        buf[j + 1] = t
      }
      for (i = 1; i <= n; i++) print buf[i]
      n = 0
    }
    decls && /^[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]r[0-9]+_[0-9]+;$/ && !/^return / { buf[++n] = $0; next }
    { flush(); decls = ($0 == "Q_UNUSED(argumentsPtr)"); print }
    END { flush() }
  ' "$out" >"$out.sorted" && mv -f "$out.sorted" "$out" || rm -f "$out.sorted"
  exit 0
  ;;
esac

exec "$@"
