#pragma once
// Animation curves and the frame rate of the app's own animations. Animations that a
// controller drives step on the app clock, so tests sample them on virtual time.

#include <chrono>

namespace curves {

// One frame of a controller-driven animation. 10 ms keeps the durations of the shared
// elements (400, 500, 1200 ms) on whole frames.
inline constexpr std::chrono::milliseconds kFrame{10};

// y of the cubic Bezier from (0,0) to (1,1) with control points (x1,y1), (x2,y2) at x = t.
double cubicBezier(double x1, double y1, double x2, double y2, double t);
// Cubic(0, 0, 0.58, 1).
double easeOut(double t);
// Cubic(0.215, 0.61, 0.355, 1).
double easeOutCubic(double t);
// t mapped into [begin, end] of a parent run: 0 before, 1 after, linear between.
double interval(double t, double begin, double end);

// The page entrance of a linear run t (0..1 over 500 ms): fade 0 -> 1 over the first
// 60 % (ease-out), slide from 0.2 of the view's height below its place to its place
// between 20 % and 80 % (ease-out cubic).
inline constexpr std::chrono::milliseconds kEntranceDuration{500};
double entranceFade(double t);
double entranceSlideY(double t);

} // namespace curves
