#pragma once

#include <QtGlobal>

// How much outside input the readers take.
namespace harlix::parse_bounds {

// Bodies: decoded ones (base64, inflated) in bytes, plain text in UTF-16 code units, so a plain
// body at the bound is no longer than a decoded body at the bound can become. Past it the body
// is refused as a whole.
inline constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

// One link; a longer one is refused like any unreadable link (skipped within a body).
inline constexpr qsizetype kMaxLink = 1024 * 1024;

}  // namespace harlix::parse_bounds
