#!/usr/bin/env bash
# Writes the start-up screen's renditions of two brand assets, with ImageMagick:
#  - assets/loading-scene.webp: the background scene (assets/brand-scene.png, painted by
#    the gallery's --render-scene), opaque and lossy at a quality where it cannot be told
#    from the PNG; a WebP decodes in a fraction of the PNG's time and scales as it decodes.
#    assets/loading-scene-800.webp: the same at 800 pixels wide, for windows up to that
#    width, where decoding the larger one costs twice the time for what is not shown.
#  - assets/logo-small.webp: the logo at the 80 by 80 the start-up card decodes it at,
#    lossless, read by libwebp like the scene (no image plug-in loads for it), so
#    its first frame does not wait for the 512 by 512 logo to be read and scaled down.
#
#   tools/art/startup-renditions.sh
set -euo pipefail
assets=$(cd "$(dirname "$0")/../../assets" && pwd)
convert "$assets/brand-scene.png" -alpha off -quality 95 "$assets/loading-scene.webp"
convert "$assets/brand-scene.png" -alpha off -filter Lanczos -resize 800x -quality 95 "$assets/loading-scene-800.webp"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert "$assets/logo.png" -filter Lanczos -resize 80x80 -strip "$tmp/logo-small.png"
convert "$tmp/logo-small.png" -define webp:lossless=true -define webp:exact=true "$assets/logo-small.webp"
echo "startup-renditions: wrote $assets/loading-scene.webp, $assets/loading-scene-800.webp and $assets/logo-small.webp"
