// Placeholder until this reader is written.
#include "vpn_core/config_parser.h"

namespace harlix {

QString connKey(const QString& t) { return t.trimmed(); }
QString serverKey(const QString& t) { return t.trimmed(); }

}  // namespace harlix
