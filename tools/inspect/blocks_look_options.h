#pragma once

#include <QLocale>

namespace harlix::inspect {

// The options the pieces' subcommands share: `--look dark|light ACCENT PALETTE` sets the tokens'
// active look (dark violet classic without it) and `--language NAME` the locale (en without it).
// False on any other argument or a name that is not known.
bool readLookOptions(int argc, char** argv, QLocale& locale);

}  // namespace harlix::inspect
