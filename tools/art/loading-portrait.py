#!/usr/bin/env python3
"""Draws assets/loading-portrait.webp and its smaller renditions, the start-up screen's
portrait: the brand's shield under an arch, between the trees of the brand scene, in the
theme's colours.

Writes an SVG, draws it with Qt's SVG renderer (a small helper built on the fly) and has
ImageMagick turn the result into WebP: tools/art/loading-portrait.py [out]."""
import os
import subprocess
import sys
import tempfile

W, H = 1254, 1672
PRIMARY, SECONDARY, GOLD = "#0F665B", "#2B9487", "#B8893F"
MINT, SAGE, CREAM = "#CDE8E1", "#9DC29F", "#F1F1DF"


def tree(x, base, r, trunk_h, tone, alpha):
    return (f'<rect x="{x - 16}" y="{base - trunk_h}" width="32" height="{trunk_h}" fill="#8FAE96" opacity="{alpha}"/>'
            f'<circle cx="{x}" cy="{base - trunk_h}" r="{r}" fill="{tone}" opacity="{alpha}"/>')


def sparkle(x, y, s):
    return (f'<g stroke="{GOLD}" stroke-width="{s / 5:.0f}" stroke-linecap="round" opacity="0.55">'
            f'<line x1="{x - s}" y1="{y}" x2="{x + s}" y2="{y}"/><line x1="{x}" y1="{y - s}" x2="{x}" y2="{y + s}"/></g>')


def svg():
    cx = W / 2
    arch_w, arch_top, ground = 760, 300, 1480
    arch = (f'M {cx - arch_w / 2} {ground} L {cx - arch_w / 2} {arch_top + arch_w / 2} '
            f'A {arch_w / 2} {arch_w / 2} 0 0 1 {cx + arch_w / 2} {arch_top + arch_w / 2} L {cx + arch_w / 2} {ground} Z')
    # The shield of the connection card's poses, larger, with the keyhole light.
    sw, st = 420, 560
    shield = (f'M {cx} {st} L {cx + sw / 2} {st + 90} L {cx + sw / 2 - 16} {st + 320} '
              f'Q {cx + sw / 2 - 60} {st + 470} {cx} {st + 560} Q {cx - sw / 2 + 60} {st + 470} {cx - sw / 2 + 16} {st + 320} '
              f'L {cx - sw / 2} {st + 90} Z')
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">',
        '<defs><linearGradient id="arch" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="#F4FAF7"/><stop offset="1" stop-color="{MINT}"/></linearGradient>'
        '<radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">'
        f'<stop offset="0" stop-color="{GOLD}" stop-opacity="0.35"/><stop offset="1" stop-color="{GOLD}" stop-opacity="0"/>'
        '</radialGradient></defs>',
        f'<ellipse cx="{cx}" cy="{ground + 40}" rx="{W / 2 - 20}" ry="120" fill="{SAGE}" opacity="0.45"/>',
        f'<path d="{arch}" fill="url(#arch)" opacity="0.95"/>',
        f'<path d="{arch}" fill="none" stroke="{SECONDARY}" stroke-width="14" opacity="0.35"/>',
        f'<polygon points="{cx - 90},{ground} {cx + 90},{ground} {cx + 330},{H} {cx - 330},{H}" fill="{CREAM}" opacity="0.9"/>',
        f'<circle cx="{cx}" cy="{st + 250}" r="360" fill="url(#glow)"/>',
        f'<path d="{shield}" fill="{PRIMARY}"/>',
        f'<path d="{shield}" fill="none" stroke="{GOLD}" stroke-width="10" opacity="0.6"/>',
        f'<circle cx="{cx}" cy="{st + 230}" r="68" fill="#FFFFFF"/>',
        f'<rect x="{cx - 22}" y="{st + 270}" width="44" height="120" rx="18" fill="#FFFFFF"/>',
        tree(150, ground, 150, 380, SAGE, 0.75), tree(300, ground + 30, 120, 300, "#B5D3B2", 0.8),
        tree(W - 150, ground, 150, 380, SAGE, 0.75), tree(W - 300, ground + 30, 120, 300, "#B5D3B2", 0.8),
        sparkle(250, 260, 36), sparkle(W - 230, 200, 30), sparkle(W - 140, 560, 24), sparkle(150, 640, 22),
        '</svg>',
    ]
    return "\n".join(parts)


RENDER = r"""
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    QImage image(svg.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "loading-portrait.webp")
    with tempfile.TemporaryDirectory() as tmp:
        src, svg_path, png = (os.path.join(tmp, n) for n in ("render.cpp", "portrait.svg", "portrait.png"))
        with open(src, "w") as f:
            f.write(RENDER)
        with open(svg_path, "w") as f:
            f.write(svg())
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Svg", "Qt6Gui"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["g++", "-std=c++17", "-fPIC", src, "-o", os.path.join(tmp, "render"), *flags], check=True)
        subprocess.run([os.path.join(tmp, "render"), svg_path, png], check=True,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        subprocess.run(["convert", png, "-quality", "88", "-define", "webp:alpha-quality=100", out], check=True)
        # Half size, for the boxes it fills (most windows at a ratio of 1): decoding the full
        # image only to scale it down costs the start-up screen its time and memory.
        # And at 400 pixels wide for the small windows' boxes (a 743-pixel window's is 333).
        for name, width in (("loading-portrait-small.webp", W // 2), ("loading-portrait-400.webp", 400)):
            subprocess.run(["convert", png, "-resize", f"{width}x", "-quality", "88",
                            "-define", "webp:alpha-quality=100", os.path.join(os.path.dirname(out), name)],
                           check=True)


if __name__ == "__main__":
    main()
