// Pen-sample filtering and spline outlines: the One Euro filter, corners, centripetal
// Catmull-Rom fits with caps and joins, and dashed or dotted outlines.
#pragma once

#include "spline/pen_filter.h"
#include "spline/spline.h"
#include "spline/styled_outline.h"
