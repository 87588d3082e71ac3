#include "features/configs/new_id.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace harlix {

namespace {
void appendBase36(QString& out, std::uint64_t value) {
    char digits[16];
    int n = 0;
    do {
        const int d = int(value % 36);
        digits[n++] = char(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= 36;
    } while (value != 0);
    while (n > 0) out += QLatin1Char(digits[--n]);
}
}  // namespace

QString newId() {
    // Identifiers need to differ, not to be unguessable.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    QString id;
    appendBase36(id, std::uint64_t(now));
    appendBase36(id, random() & 0xFFFFFFFFull);
    return id;
}

}  // namespace harlix
