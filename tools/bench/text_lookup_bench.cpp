// Text lookups as a list build makes them: every key of the main table in each of the six
// languages (a fresh Strings per lookup, as L10nX::tr does), the shell-aware lookup over the
// shell, TV and main tables, a missing key, fmt with two arguments and formatBytes. Prints
// nanoseconds per call, best of five rounds.
#include "core/l10n/strings.h"
#include "core/l10n/text_format.h"
#include "core/l10n/text_tables.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace harlix;

namespace {

// Each measurement runs this many times and best() keeps the fastest, so a round slowed by cold
// caches or by other work on the machine drops out.
constexpr int kRounds = 5;

// Best nanoseconds per call of `body`, which makes `calls` calls.
double best(std::size_t calls, const std::function<std::size_t()>& body) {
    // Larger than any real time, so the first round replaces it.
    double bestNs = 1e300;
    std::size_t sink = 0;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        sink += body();
        // One clock reading covers the whole round, which spreads the timer's own cost over every
        // call. The result is right only if `calls` equals what `body` makes: a round of 200,000
        // ns with 100,000 calls gives 2 ns.
        bestNs = std::min(bestNs, static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(calls));
    }
    if (sink == 42) std::printf(" ");  // keeps the work observable
    return bestNs;
}

}  // namespace

int main() {
    const std::vector<QLocale> locales = {QLocale(QLocale::English), QLocale(QLocale::Persian),
                                          QLocale(QLocale::Russian), QLocale(QLocale::Chinese),
                                          QLocale(QLocale::German),  QLocale(QLocale::Spanish)};
    std::vector<QString> mainKeys, tvKeys;
    for (const auto& row : text_tables::kMainTable.all()) mainKeys.push_back(QString::fromLatin1(row.key));
    // The three lists are joined without removing duplicates, so a key found in two tables is
    // looked up twice per pass. tvKeys.size() counts it twice as well, which keeps the division
    // right.
    for (const auto* table : {&text_tables::kShellTable, &text_tables::kTvTable, &text_tables::kMainTable})
        for (const auto& row : table->all()) tvKeys.push_back(QString::fromLatin1(row.key));
    // Passes over the key list in one round. It stands both in the loops and in the call counts,
    // and the two must stay equal.
    constexpr int kRepeat = 200;

    // With 1,000 keys this would be 1,000 x 6 x 200 = 1,200,000 calls a round.
    const std::size_t trCalls = mainKeys.size() * locales.size() * kRepeat;
    const double tr = best(trCalls, [&] {
        std::size_t n = 0;
        for (int i = 0; i < kRepeat; ++i)
            for (const QLocale& locale : locales)
                for (const QString& key : mainKeys) n += Strings(locale).t(key).size();
        return n;
    });

    // Built outside the timed body, so this figure leaves construction out. It covers Persian
    // alone, while the one above averages over six languages.
    const Strings fa(QLocale(QLocale::Persian));
    const double t = best(mainKeys.size() * kRepeat, [&] {
        std::size_t n = 0;
        for (int i = 0; i < kRepeat; ++i)
            for (const QString& key : mainKeys) n += fa.t(key).size();
        return n;
    });

    const TvStrings tv(QLocale(QLocale::Russian));
    const double tvT = best(tvKeys.size() * kRepeat, [&] {
        std::size_t n = 0;
        for (int i = 0; i < kRepeat; ++i)
            for (const QString& key : tvKeys) n += tv.tvT(key).size();
        return n;
    });

    const QString missing = QStringLiteral("noSuchKeyAnywhere");
    const double miss = best(100000, [&] {
        std::size_t n = 0;
        for (int i = 0; i < 100000; ++i) n += fa.t(missing).size();
        return n;
    });

    // The template is fetched once, so only fmt is timed. The count runs from 0 to 99,999, which
    // varies the width of the number put in.
    const QString templ = fa.t("addedToGroup");
    const QString group = QStringLiteral("Work");
    const double fmtNs = best(100000, [&] {
        std::size_t n = 0;
        for (int i = 0; i < 100000; ++i) n += fmt(templ, i, group).size();
        return n;
    });

    const double bytes = best(100000, [&] {
        std::size_t n = 0;
        // The factor spreads the sizes from 0 up to 99,999 x 7919 = 791,892,081 bytes, so the
        // calls do not all format small numbers.
        for (std::int64_t i = 0; i < 100000; ++i) n += formatBytes(i * 7919).size();
        return n;
    });

    std::printf("rows: main %zu, shell %zu, tv %zu\n", text_tables::kMainTable.rowCount,
                text_tables::kShellTable.rowCount, text_tables::kTvTable.rowCount);
    std::printf("tr (new Strings + t), every main key x 6 languages: %.1f ns per call\n", tr);
    std::printf("t on one Strings:                                %.1f ns per call\n", t);
    std::printf("tvT over shell, TV and main keys:                %.1f ns per call\n", tvT);
    std::printf("t of a missing key (copies the key):             %.1f ns per call\n", miss);
    std::printf("fmt with a count and a name:                     %.1f ns per call\n", fmtNs);
    std::printf("formatBytes:                                     %.1f ns per call\n", bytes);
    return 0;
}
