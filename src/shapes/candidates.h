// The six closed-figure fits the shape recogniser chooses among. Each takes the positions of a
// stroke's points in drawing order and either refuses it or returns the figure already cleaned
// up (least-squares circle, axis-snapped ellipse, equilateral / right-angled / isosceles
// triangle, smallest box moved to the medians of its sides, rhombus with perpendicular
// diagonals, regular polygon).
//
// Every fit first gates on point count, path length and closing gap, so an open stroke gets
// none of them. None of them fails otherwise; degenerate input gives none.
#pragma once

#include <optional>
#include <span>

#include "geometry/vocabulary.h"

namespace tavrin {

// At least 8 points, path length 30, closing gap at most 0.35 of it; mean radius at least 10 and
// a radial spread below 22 % of it.
std::optional<CircleShape> fit_circle(std::span<const Vec2> points);

// At least 8 points, path length 40, gap 0.35. Refuses half-axes below 10 (long) or 5 (short)
// and an axis ratio of 0.85 or more (left to the circle).
std::optional<EllipseShape> fit_ellipse(std::span<const Vec2> points);

// At least 4 points, path length 35, gap 0.4. Refuses sides below 15, twice the area below 80
// and corners below 18°.
std::optional<TriangleShape> fit_triangle(std::span<const Vec2> points);

// At least 8 points, path length 40, gap 0.35. Refuses a box without ink near its corners or
// whose outline lies farther than 5 % of its diagonal from the ink.
std::optional<RectangleShape> fit_rectangle(std::span<const Vec2> points);

// At least 4 points, path length 40, gap 0.35. Refuses uneven sides (28 %), short sides or
// diagonals, and diagonals meeting outside 65° … 115°.
std::optional<RhombusShape> fit_rhombus(std::span<const Vec2> points);

// A pentagon, hexagon or octagon. At least 6 points, path length 50, gap 0.35. Refuses strokes
// whose turning is not concentrated at the corners and corners within 15 of their centre.
std::optional<PolygonShape> recognise_polygon(std::span<const Vec2> points);

}  // namespace tavrin
