// harlix-inspect tray: the tray's menu, tooltip and close rules driven by a script, one JSON
// object a line, without a display: what the app would hand the tray at each step.
#include "tools/inspect/commands.h"

#include "core/desktop/close_rule.h"
#include "core/desktop/tray_menu.h"
#include "data/models/json.h"
#include "features/vpn/vpn_runtime.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace harlix::inspect {

namespace {

// Ends the whole run when thrown: trayCommand catches it outside its loop, prints the text to
// stderr and returns 2. Lines already printed stay valid.
struct Refusal {
    std::string text;
};

void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// An absent key and an explicit null both give no text; any other type than a string is refused.
std::optional<QString> optionalText(const Json& op, const char* key) {
    const auto it = op.find(key);
    if (it == op.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Refusal{std::string(key) + " is not a text"};
    return toQ(it->get<std::string>());
}

Json menuJson(const std::vector<TrayItem>& items) {
    Json list = Json::array();
    for (const TrayItem& item : items) {
        if (item.separator)
            list.push_back({{"separator", true}});
        else
            list.push_back(
                {{"key", toStd(item.key)}, {"label", toStd(item.label)}, {"enabled", item.enabled}});
    }
    return list;
}

// What the desktop integration keeps of the tray: the connection it would be told of once
// attached, the current choice, and the signature of the menu last handed over.
class TrayScript {
public:
    // Prints the opening menu before any op is read and remembers its signature, so a first op
    // that leads to the same menu prints no second one.
    explicit TrayScript(bool trayAvailable) : trayAvailable_(trayAvailable) {
        // At start the tray gets the menu of no state and the plain product name as its tooltip.
        const TrayInput input = current();
        lastSignature_ = trayMenuSignature(input);
        shown_ = trayMenuItems(input);
        printLine({{"menu", menuJson(shown_)},
                   {"tooltip", toStd(kTrayProductName)},
                   {"signature", toStd(lastSignature_)}});
    }

    // Carries out one op. An op may print nothing, such as a state sent before attach; the
    // caller's {"done"} line then marks its end.
    void run(const Json& op) {
        if (!op.is_object() || !op.contains("op") || !op["op"].is_string())
            throw Refusal{"a line without an op"};
        const std::string name = op["op"].get<std::string>();
        if (name == "attach") {
            // States received earlier were only recorded, so this refresh is where they first
            // show.
            attached_ = true;
            refresh();
        } else if (name == "state") {
            state(op);
            if (attached_) refresh();
        } else if (name == "select") {
            selected_ = optionalText(op, "label");
            // The choice counts even before attach, so the menu is refreshed either way. A null
            // label clears the choice.
            refresh();
        } else if (name == "click") {
            click(op);
        } else if (name == "close") {
            CloseInput input;
            // Before attach the close rule gets no status at all, even if a state op has already
            // set one.
            input.status = attached_ ? std::optional<VpnState>(runtime_.status) : std::nullopt;
            input.reconnecting = runtime_.reconnecting;
            input.trayAvailable = trayAvailable_;
            if (auto action = closeActionFor(input)) printLine({{"close", toStd(closeActionName(*action))}});
        } else {
            throw Refusal{"unknown op " + name};
        }
    }

private:
    // Hands over a null runtime until attached, which is what keeps recorded states out of the
    // menu.
    TrayInput current() const { return TrayInput::of(attached_ ? &runtime_ : nullptr, selected_); }

    // Updates only what the op names. For status and reconnecting, null means unchanged, but for
    // activeRemark it means cleared: {"op":"state","activeRemark":null} removes the remark and
    // keeps the other two.
    void state(const Json& op) {
        if (const auto it = op.find("status"); it != op.end() && !it->is_null()) {
            if (!it->is_string()) throw Refusal{"status is not a text"};
            const std::string member = it->get<std::string>();
            std::optional<VpnState> status;
            // Compares with the app's own state names, so the script uses the same words as
            // vpnStateName.
            for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                               VpnState::disconnecting, VpnState::error})
                if (toStd(vpnStateName(s)) == member) status = s;
            if (!status) throw Refusal{"unknown status " + member};
            runtime_.status = *status;
        }
        if (const auto it = op.find("reconnecting"); it != op.end() && !it->is_null()) {
            if (!it->is_boolean()) throw Refusal{"reconnecting is not true or false"};
            runtime_.reconnecting = it->get<bool>();
        }
        if (op.contains("activeRemark")) runtime_.activeRemark = optionalText(op, "activeRemark");
    }

    // Prints only when the signature differs from the last one, so repeating a state gives no new
    // menu. The tooltip is not compared: it is printed just along with a changed menu.
    void refresh() {
        const TrayInput input = current();
        const QString signature = trayMenuSignature(input);
        if (signature == lastSignature_) return;
        lastSignature_ = signature;
        shown_ = trayMenuItems(input);
        printLine({{"menu", menuJson(shown_)},
                   {"tooltip", toStd(trayTooltip(input))},
                   {"signature", toStd(signature)}});
    }

    void click(const Json& op) {
        const std::optional<QString> key = optionalText(op, "key");
        if (!key) throw Refusal{"click without a key"};
        // Looks the key up in the menu last printed, the one a user would be clicking. The action
        // is only reported; runtime_ changes through state ops alone.
        switch (trayActionFor(shown_, *key, attached_)) {
            case TrayAction::toggleVpn:
                printLine({{"toggle", true}});
                return;
            case TrayAction::toggleWindow:
                printLine({{"window", "toggle"}});
                return;
            case TrayAction::quit:
                printLine({{"quit", true}});
                return;
            // A key that leads to no action is not an error and prints nothing.
            case TrayAction::none:
                return;
        }
    }

    bool trayAvailable_;
    bool attached_ = false;
    // Filled by state ops even before attach, when current() does not yet pass it on.
    VpnRuntime runtime_;
    std::optional<QString> selected_;
    // Changes together with shown_, so the signature always belongs to the menu that clicks are
    // matched against.
    QString lastSignature_;
    std::vector<TrayItem> shown_;
};

}  // namespace

int trayCommand(int argc, char** argv) {
    bool trayAvailable = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-tray") == 0) {
            trayAvailable = false;
        } else {
            std::fprintf(stderr, "usage: harlix-inspect tray [--no-tray] < SCRIPT\n");
            return 2;
        }
    }
    try {
        TrayScript script(trayAvailable);
        int done = 0;
        for (std::string line; std::getline(std::cin, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            const std::optional<Json> op = parseJson(QByteArray::fromStdString(line));
            if (!op) throw Refusal{"line " + std::to_string(done + 1) + " is not JSON"};
            script.run(*op);
            // Closes the output of each op, so a driver knows when to send the next.
            printLine({{"done", ++done}});
        }
    } catch (const Refusal& r) {
        std::fprintf(stderr, "tray: %s\n", r.text.c_str());
        return 2;
    }
    return 0;
}

}  // namespace harlix::inspect
