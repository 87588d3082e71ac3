#pragma once

#include <QColor>

namespace harlix {

// The colour of a latency in the look in force: good up to 750 ms, bad above 1250 ms, amber
// between.
QColor pingColor(int ms);

}  // namespace harlix
