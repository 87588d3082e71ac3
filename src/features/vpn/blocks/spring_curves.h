#pragma once

namespace harlix {

// The cubic curves of the row motions, over 0..1 (values outside are clamped).
double easeInOutCubic(double t);
double easeOutCubic(double t);

}  // namespace harlix
