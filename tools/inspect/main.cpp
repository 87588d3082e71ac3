// harlix-inspect: looks at what the app's logic makes of a user's input. One subcommand per area.
#include "tools/inspect/commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// One row of the dispatch table. The rows below are brace-initialized by position, so the order of
// these three fields is part of the table's format and must change together with the rows.
struct Command {
    // Compared whole and case-sensitively with the first argument, so "log" never selects
    // "logs-screen" and "Log" selects nothing.
    const char* name;
    // Gets only what follows the subcommand's name: argv[0] is its first own argument, not a
    // program name, and argc may be 0. The returned number becomes the exit status of the process.
    int (*run)(int argc, char** argv);
    // Printed after a two-space indent and otherwise as written, so each text pads its own
    // columns. A text with a line break, such as the one for l10n, has to indent its second line
    // itself.
    const char* help;
};

// Both loops over this table take its size from the array, so a new subcommand needs a row here
// and no count to update. Row order is the order of the usage text. The lookup stops at the first
// match, so a second row with the same name would never run.
const Command kCommands[] = {
    {"parse", harlix::inspect::parseCommand,
     "parse          profiles of a subscription body or link on stdin"},
    {"ovpn", harlix::inspect::ovpnCommand, "ovpn           an OpenVPN profile text on stdin"},
    {"build", harlix::inspect::buildCommand, "build VARIANT [OPTIONS.json]   engine document for stdin"},
    {"store", harlix::inspect::storeCommand, "store set KEY VALUE | get KEY | dump"},
    {"engine-check", harlix::inspect::engineCheckCommand,
     "engine-check FILE...   engine documents' problems"},
    {"probe", harlix::inspect::probeCommand, "probe [--timeout S]   direct probe of each profile on stdin"},
    {"proxy-mode", harlix::inspect::proxyModeCommand,
     "proxy-mode [--recover-only]   the first profile on stdin in proxy mode until SIGTERM"},
    {"ping", harlix::inspect::pingCommand,
     "ping [--timeout S] [--one] [--cancel-after N]   latency sweep of the links on stdin"},
    {"l10n", harlix::inspect::l10nCommand,
     "l10n tables | [--language NAME] t KEY [ARG...] | tv KEY | vpn-error [TEXT] | ping-error TEXT |\n"
     "                 bytes N | speed N | locale"},
    {"speed", harlix::inspect::speedCommand,
     "speed [--window MS] [ROUTE]   the speed test through the route"},
    {"log", harlix::inspect::logCommand, "log app|core   stdin lines into the in-app log, then its export"},
    {"subs", harlix::inspect::subsCommand,
     "subs [--own-proxy RULE] [--timing] list | add | refresh | update-url | rename | remove | prune"},
    {"classify", harlix::inspect::classifyCommand,
     "classify       what the added text on stdin is, with its names"},
    {"imported", harlix::inspect::importedCommand,
     "imported import [--group ID] | list   the hand-added configurations"},
    {"line", harlix::inspect::lineCommand,
     "line [classify]   the user's line on the built-in targets, or stdin's verdict"},
    {"qr", harlix::inspect::qrCommand, "qr FILE        whether FILE is read as a picture, and its QR text"},
    {"design", harlix::inspect::designCommand, "design glyph LABEL   the looks' tables"},
    {"settings", harlix::inspect::settingsCommand, "settings show | set FIELD JSON | restore < JSON"},
    {"backend", harlix::inspect::backendCommand,
     "backend start | get PATH | post PATH JSON | heartbeat [N] | doh HOST | tv-wait ID TOKEN"},
    {"edit", harlix::inspect::editCommand,
     "edit ACTION [--blank] [--set F=V]... [--awg N=V]...   the editor's record of stdin"},
    {"configs", harlix::inspect::configsCommand,
     "configs [--events] [--connected LINK] < SCRIPT   the connect list's controller, scripted"},
    {"links", harlix::inspect::linksCommand,
     "links handle TEXT | listen --answer yes|no | launch [ARG...]   app links"},
    {"backup", harlix::inspect::backupCommand, "backup export | restore | copy"},
    {"vpn", harlix::inspect::vpnCommand, "vpn            connection commands on stdin, one a line"},
    {"selection", harlix::inspect::selectionCommand, "selection      selection calls on a state, stdin JSON"},
    {"connect", harlix::inspect::connectCommand,
     "connect [--desktop] [--nav TAB]  the connect screen's state, stdin JSON"},
    {"shell", harlix::inspect::shellCommand,
     "shell fit|mode|orientations|chrome|latin-digits|ltr-run|activity ...   the shell's rules"},
    {"tray", harlix::inspect::trayCommand, "tray [--no-tray] < SCRIPT   the tray's menu and close rules"},
    {"quit", harlix::inspect::quitCommand,
     "quit [--status S] [--reconnecting] [--again MS] [STEP=MS|hang|fail ...]"},
    {"boot", harlix::inspect::bootCommand, "boot           the boot step on the store"},
    {"blocks", harlix::inspect::blocksCommand,
     "blocks row|line-note|mode|header|orb|swipe ...   the connect screen's pieces, JSON lines"},
    {"editor", harlix::inspect::editorCommand, "editor creds LINK [--user T] [--password T] BUTTON | qr"},
    {"notices", harlix::inspect::noticesCommand,
     "notices [--running V] ... | lines VERSION LANGUAGE   the start-up notices"},
    {"onboarding", harlix::inspect::onboardingCommand,
     "onboarding [--ask-notifications] < EVENTS   the first-run wizard"},
    {"logs-screen", harlix::inspect::logsScreenCommand,
     "logs-screen [--language CODE] [--status MEMBER] < OPS | --view ...   the logs screen"},
    {"settings-screen", harlix::inspect::settingsScreenCommand,
     "settings-screen [--release FILE] [--language CODE] < OPS   the settings screen"},
    {"add", harlix::inspect::addCommand,
     "add [--language L] [--clipboard TEXT | --clipboard-image FILE] SUB...   the add sheet"},
    {"actions", harlix::inspect::actionsCommand,
     "actions [--desktop] [--tv] [--language L] < SCRIPT   row, group and batch actions"},
    {"column", harlix::inspect::columnCommand,
     "column [--chrome pointer|touch|remote] [--height H] ...   the control column"},
    {"speed-screen", harlix::inspect::speedScreenCommand,
     "speed-screen [--mode M] [--language CODE] [--reduce-motion]   the speed screen"},
    {"tv", harlix::inspect::tvCommand, "tv pair|send|show ...   TV pairing and Send to TV"},
    {"desklist", harlix::inspect::desklistCommand,
     "desklist [--input pointer|touch|remote] [--width PX] [--language CODE] < OPS   the desktop list"},
    {"tabstrip", harlix::inspect::tabstripCommand,
     "tabstrip [--rtl] [--window W] < LINES   the section strip"},
};

// Returns the exit status as well as printing, which lets main write "return usage()" for a
// missing and for an unknown subcommand alike.
int usage() {
    // Goes to stderr, so a script that reads a subcommand's results from stdout does not take the
    // usage text for output.
    std::fprintf(stderr, "usage: harlix-inspect COMMAND ...\n\n");
    // The help text is passed as an argument to "%s", not as the format itself, so a percent sign
    // in it would be printed unchanged.
    for (const auto& c : kCommands) std::fprintf(stderr, "  %s\n", c.help);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    // Must come before the loop: without a subcommand argv[1] is the null pointer that ends argv,
    // and strcmp would read through it.
    if (argc < 2) return usage();
    // Two entries are dropped, the program's name and the subcommand's. For "harlix-inspect
    // notices --now 5" argc is 4, so run gets 2 and its argv[0] is "--now". The check above keeps
    // argc - 2 from going below 0.
    for (const auto& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    // Reached by every word without a row, "--help" included, so asking for help also ends with
    // status 2.
    return usage();
}
