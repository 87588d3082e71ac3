// harlix-inspect blocks SUBCOMMAND ...: the connect screen's pieces as JSON.
//   mode --mode tun|proxy [--locale NAME] [--info HOST PORT on|off]: the connection-mode selector's
//   rows for the stored mode and, with --info, a running proxy at HOST:PORT with the desktop's proxy
//   set (on) or not (off).
// Every other piece is answered by its own blocks*Command.
#include "tools/inspect/commands.h"

#include "data/models/json.h"
#include "features/vpn/proxy_mode/mode_rows.h"
#include "features/vpn/proxy_mode/proxy_strings.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace harlix::inspect {

namespace {

int modeUsage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect blocks mode --mode tun|proxy [--locale NAME] [--info HOST PORT on|off]\n");
    return 2;
}

// Every key is written in each answer. "address" in particular is null, not absent, when the rows
// carry none, so a reader can look it up without testing for it.
Json modeJson(const ModeRows& rows, const ProxyStrings& strings) {
    Json out = Json::object();
    out["lang"] = toStd(strings.langCode());
    out["title"] = toStd(rows.title);
    Json options = Json::array();
    for (const ModeOption& o : rows.options)
        options.push_back(Json{{"mode", toStd(connectionModeName(o.mode))},
                               {"icon", toStd(o.icon)},
                               {"title", toStd(o.title)},
                               {"subtitle", toStd(o.subtitle)},
                               {"selected", o.selected}});
    out["options"] = std::move(options);
    if (rows.address) {
        const ModeAddressRow& a = *rows.address;
        out["address"] = Json{{"label", toStd(a.label)},   {"text", toStd(a.text)}, {"copy", toStd(a.copy)},
                              {"copied", toStd(a.copied)}, {"note", toStd(a.note)}, {"tone", toStd(a.tone)}};
    } else {
        out["address"] = nullptr;
    }
    return out;
}

// Reads the options in any order; when one is repeated, the last value wins. Anything unknown, or
// an option with too few words after it, ends in the usage text and status 2.
int modeCommand(int argc, char** argv) {
    std::optional<ConnectionMode> mode;
    QString locale = QStringLiteral("en");
    std::optional<ProxyModeInfo> info;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) {
            mode = connectionModeFromName(QString::fromUtf8(argv[++i]));
            // A name that is not known stops here, so an empty mode after the loop can only mean
            // that --mode was not given.
            if (!mode) return modeUsage();
        } else if (std::strcmp(argv[i], "--locale") == 0 && i + 1 < argc) {
            locale = QString::fromUtf8(argv[++i]);
        } else if (std::strcmp(argv[i], "--info") == 0 && i + 3 < argc) {
            bool ok = false;
            ProxyModeInfo running;
            // The three words are read by offset and `i` moves only once they have all passed. For
            // `--info localhost 1080 on` at i = 0 the words are at 1 to 3; adding 3 here and 1 in
            // the loop header leaves i at 4, the next option.
            running.host = QString::fromUtf8(argv[i + 1]);
            running.port = QString::fromUtf8(argv[i + 2]).toInt(&ok);
            const bool on = std::strcmp(argv[i + 3], "on") == 0;
            // toInt clears `ok` for text that is not a number. Ports 1 and 65535 pass, 0 and 65536
            // do not, and the last word must be exactly "on" or "off", so a typo is not taken for
            // off.
            if (!ok || running.port <= 0 || running.port > 65535 ||
                (!on && std::strcmp(argv[i + 3], "off") != 0))
                return modeUsage();
            running.systemProxySet = on;
            info = running;
            i += 3;
        } else {
            return modeUsage();
        }
    }
    if (!mode) return modeUsage();
    // `info` stays empty without --info, which is how modeRows is told that no proxy is running.
    const ProxyStrings strings = ProxyStrings::of(locale);
    std::printf("%s\n", dumpJson(modeJson(modeRows(strings, *mode, info), strings)).toUtf8().constData());
    return 0;
}

}  // namespace

// Picks the piece by its first word and passes on the rest, so each subcommand sees its own
// options from index 0. `blocks mode --mode tun` reaches modeCommand with argc 2 and argv[0]
// "--mode". The subcommand's return value becomes the result; a missing or unknown piece gives 2.
int blocksCommand(int argc, char** argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: harlix-inspect blocks row|line-note|mode|header|orb|swipe ...\n");
        return 2;
    }
    if (std::strcmp(argv[0], "row") == 0) return blocksRowCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[0], "mode") == 0) return modeCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[0], "line-note") == 0) return blocksLineNoteCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[0], "header") == 0) return blocksHeaderCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[0], "orb") == 0) return blocksOrbCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[0], "swipe") == 0) return blocksSwipeCommand(argc - 1, argv + 1);
    std::fprintf(stderr,
                 "harlix-inspect blocks: no piece %s\nusage: harlix-inspect blocks "
                 "row|line-note|mode|header|orb|swipe ...\n",
                 argv[0]);
    return 2;
}

}  // namespace harlix::inspect
