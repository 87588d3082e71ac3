// The add dialog's preview as it runs at every edit, with 10,000 imported links and 200
// subscriptions: a pasted block of 50 links (all imported, so every one is looked up), one new
// link, and a subscription URL matched against every stored one. Also the making of the link set
// once per published imported state. Prints per-call times; the aim is under 1 ms.
#include "features/configs/add_input.h"
#include "features/configs/custom_config.h"
#include "features/configs/subscription.h"
#include "features/vpn/add/add_preview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace harlix;

namespace {

// The index, padded to 12 digits, fills the last group of the UUID: 199 becomes 000000000199. The
// second arg replaces both %2 marks, so host and name carry the same number.
QString link(int i) {
    return QStringLiteral(
               "vless://0b6f7e1c-6c4c-4a4f-9d2e-%1@node%2.example.net:443?security=tls&type=ws#Node%2")
        .arg(i, 12, 10, QLatin1Char('0'))
        .arg(i);
}

// All three are in microseconds.
struct Figures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
};

// Times each call of the body separately, then sorts the times to read the figures by position. It
// needs at least one run, as an empty vector has no last element.
template <typename F>
Figures measure(int runs, F&& body) {
    std::vector<double> us;
    us.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        body();
        us.push_back(double(clock.nsecsElapsed()) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    // With 2000 runs the p99 is index 1980; with 20 runs it is index 19, the same sample as the
    // worst.
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back()};
}

void print(const char* what, const Figures& f) {
    std::printf("%-44s median %8.1f us   p99 %8.1f us   worst %8.1f us\n", what, f.median, f.p99, f.worst);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto state = std::make_shared<ImportedState>();
    for (int i = 0; i < 10000; ++i)
        state->configs.push_back(
            CustomConfig{QString::number(i), QStringLiteral("Node%1").arg(i), link(i), {}, {}});
    std::vector<Subscription> subs;
    for (int i = 0; i < 200; ++i) {
        Subscription s;
        s.id = QString::number(i);
        s.name = QStringLiteral("Provider %1").arg(i);
        s.url = QStringLiteral("https://sub%1.example.org/api/v1/client/subscribe?token=%1abcdef").arg(i);
        subs.push_back(s);
    }
    const Strings strings{QLocale(QLocale::English)};

    QStringList block;
    // Steps of 199 spread the block over the imported rows; the last is 49 * 199 = 9751, still
    // below 10,000, so each link has a match.
    for (int i = 0; i < 50; ++i) block.append(link(i * 199));
    const AddVerdict pasted = classifyAddInput(block.join(QLatin1Char('\n')));
    // Imported indexes end at 9999, so this link matches none of them.
    const AddVerdict fresh = classifyAddInput(link(20000));
    // The same URL as the subscription with index 199, the last one added to the list.
    const AddVerdict sub = classifyAddInput(
        QStringLiteral("https://sub199.example.org/api/v1/client/subscribe?token=199abcdef"));

    ImportedLinkSet links;
    // Held for the whole run, so later calls pass the very same state object.
    std::shared_ptr<const ImportedState> published = state;
    const QSet<QString>& set = links.of(published);
    std::printf("10,000 imported links, 200 subscriptions\n");
    // Each run uses a new link set and a new copy of the state, so nothing carries over from the
    // run before; the time therefore includes copying the state. The volatile result keeps the
    // compiler from dropping the read.
    print("link set, once per published state", measure(20, [&] {
              ImportedLinkSet once;
              volatile qsizetype n = once.of(std::make_shared<const ImportedState>(*state)).size();
              (void)n;
          }));
    // Reuses the link set that has already seen this state, so the figure is the cost of asking
    // again.
    print("link set, same state again", measure(2000, [&] {
              volatile qsizetype n = links.of(published).size();
              (void)n;
          }));
    // The input was classified beforehand, so this and the next two figures cover the preview
    // alone, not the parsing of the text.
    print("preview: 50 pasted links, all imported", measure(2000, [&] {
              volatile bool dup = previewFor(pasted, set, subs, strings).duplicateOf.has_value();
              (void)dup;
          }));
    print("preview: one new link", measure(2000, [&] {
              volatile bool dup = previewFor(fresh, set, subs, strings).duplicateOf.has_value();
              (void)dup;
          }));
    print("preview: a subscription URL, the last stored", measure(2000, [&] {
              volatile bool dup = previewFor(sub, set, subs, strings).duplicateOf.has_value();
              (void)dup;
          }));
    return 0;
}
