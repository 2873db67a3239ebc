/*
 * Evaluates easing curves by solving the Bezier's x polynomial for its parameter, then taking y
 * there; the entrance functions first cut their window out of the run with interval.
 */
#include "views/curves.h"

#include <algorithm>
#include <cmath>

namespace curves {

double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    auto dbez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
    };
    // Newton first, bisection when the slope is too flat to trust.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double err = bez(x1, x2, s) - t;
        if (std::abs(err) < 1e-9)
            return bez(y1, y2, s);
        const double d = dbez(x1, x2, s);
        if (std::abs(d) < 1e-6)
            break;
        s -= err / d;
    }
    // Newton's last s is dropped, as it may lie outside 0..1. Halving relies on x rising with s,
    // which holds for x1 and x2 within 0..1.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bez(x1, x2, s);
        if (std::abs(x - t) < 1e-9)
            break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bez(y1, y2, s);
}

double easeOut(double t) { return cubicBezier(0, 0, 0.58, 1, t); }
double easeOutCubic(double t) { return cubicBezier(0.215, 0.61, 0.355, 1, t); }

double interval(double t, double begin, double end)
{
    // An empty or reversed window becomes a step at end, which also avoids dividing by zero.
    if (end <= begin)
        return t >= end ? 1 : 0;
    return std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

double entranceFade(double t) { return easeOut(interval(t, 0.0, 0.6)); }
// Stays at 0.2 until t = 0.2 and is 0 from t = 0.8 on.
double entranceSlideY(double t) { return 0.2 * (1 - easeOutCubic(interval(t, 0.2, 0.8))); }

} // namespace curves
