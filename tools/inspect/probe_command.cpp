#include "tools/inspect/commands.h"

#include "features/settings/settings_controller.h"
#include "vpn_core/measure/real_ping.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/runtime/vpn_core.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace harlix::inspect {

namespace {

// Stands for a full tunnel that is up, so that the probes take their way around it. A test aid:
// the tunnel's routes and rules are the caller's (a network namespace set up like a TUN engine's).
class AssumedTunnel : public VpnCore {
public:
    // Does nothing and finishes at once; the arguments are ignored.
    QCoro::Task<void> start(QString, VpnEngine, std::optional<OpenVpnCredentials>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    // A constant answer: starting or stopping this core doesn't change it.
    QCoro::Task<VpnState> query() override { co_return VpnState::connected; }
    std::unique_ptr<CoreLogListening> coreLogs(QObject*, std::function<void(const QString&)>) override {
        // There are no logs to listen to, so a caller gets no listening object.
        return nullptr;
    }
};

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect probe [--timeout S] [--assume-tunnel] < INPUT\n"
                 "  one line per profile of INPUT: {\"delay\": MS} or {\"error\": TEXT}\n"
                 "  --timeout S      the settings' ping time-out in seconds (held within 2 to 20)\n"
                 "  --assume-tunnel  test aid: act as if a full tunnel were connected\n");
    return 2;
}

// Takes the profiles by value, so the coroutine's frame owns them across each await. The next
// probe starts only after the last one has ended, which keeps the output in input order.
QCoro::Task<void> probeAll(std::vector<ProxyProfile> profiles) {
    for (const ProxyProfile& p : profiles) {
        auto probing = RealPing::pingConfigResult(p.raw);
        const PingResult result = co_await probing;
        Json line = Json::object();
        if (result.delay)
            line["delay"] = *result.delay;
        else
            line["error"] = toStd(result.error.value_or(QString()));
        const std::string text = toStd(dumpJson(line));
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

}  // namespace

// The direct probe of every profile on stdin, without the measuring engine.
int probeCommand(int argc, char** argv) {
    // Stays empty without --timeout, and the time-out in force is then left alone.
    std::optional<Json> timeout;
    bool assumeTunnel = false;
    for (int i = 0; i < argc; ++i) {
        // As the last argument, --timeout has no value to take and falls through to the usage
        // text.
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            const std::string value = argv[++i];
            // A JSON value is used as it is, so "5" is a number; other text is passed on as a
            // string.
            timeout = parseJson(QByteArray::fromStdString(value)).value_or(Json(value));
        } else if (std::strcmp(argv[i], "--assume-tunnel") == 0) {
            assumeTunnel = true;
        } else {
            return usage();
        }
    }
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    if (timeout) applyPingTimeout(*timeout);
    // Installed ahead of the probes, so that they find a connected core from the first one on.
    if (assumeTunnel) VpnCore::install(std::make_shared<AssumedTunnel>());

    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const QString body = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    QCoro::waitFor(probeAll(ConfigParser::parseSubscription(body)));
    return 0;
}

}  // namespace harlix::inspect
