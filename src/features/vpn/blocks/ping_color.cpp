/*
 * Maps a latency to a colour by two inclusive upper limits; the 751 to 1250 ms band picks its
 * amber by look.
 */
#include "features/vpn/blocks/ping_color.h"

#include "design/tolmar_tokens.h"

namespace harlix {

QColor pingColor(int ms) {
    if (ms <= 750) return TolmarTokens::pingGood();
    if (ms > 1250) return TolmarTokens::pingBad();
    if (!TolmarTokens::_dark()) return QColor::fromRgba(0xFF92400E);
    return QColor::fromRgba(TolmarTokens::_sellerDark() ? 0xFFF0B457 : 0xFFF6C453);
}

}  // namespace harlix
