// harlix-inspect actions [--desktop] [--tv] [--language L] < SCRIPT: the connect screen's row,
// group and batch actions over the environment's data file: one screen state over the real
// stores, settings and texts, the list built without network, the tunnel scripted as the connect
// command's "tunnel" op, the gate and the connection controller recorded. One JSON object a line,
// each run to its end before the next, then {"done": i}. Dialogs take the op's "answers" in order
// (none left: dismissed). Events between: "dialog", "toast", "clipboard", "open", "sendToTv",
// "vpn", "gate", "setting". End of input or SIGTERM: teardown, exit 0.
#include "tools/inspect/commands.h"
#include "tools/inspect/configs_state_json.h"
#include "tools/inspect/json_lines.h"
#include "tools/inspect/stop_signals.h"

#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "data/models/json.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/configs/subscriptions_controller.h"
#include "features/connect/connect_gate.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/connect/connect_actions.h"
#include "features/vpn/connect/scripted_dialogs.h"
#include "features/vpn/connect/sort_sheet_model.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace harlix::inspect {

namespace {

using Tab = ConnectScreenState::Tab;

// Flushes after every line, because stdout into a pipe is block-buffered and a driver waiting for
// an answer would otherwise see nothing until the buffer filled.
void emitLine(const Json& line) {
    std::printf("%s\n", toStd(dumpJson(line)).c_str());
    std::fflush(stdout);
}

// Throws Refusal when the key gives no text. The line loop in actionsCommand turns that into an
// "error" record, so one bad op ends there while the session goes on with the next line.
QString needText(const Json& object, const char* key) {
    const std::optional<QString> t = textOf(object, key);
    if (!t) throw Refusal{std::string(key) + " is missing"};
    return *t;
}

Json entryJson(const ConfigEntry& e) { return {{"remark", toStd(e.remark)}, {"uri", toStd(e.uri)}}; }

// Matches against vpnStateName instead of a second table of spellings, so script names follow that
// function. A state left out of this list would be refused as unknown.
std::optional<VpnState> vpnStateNamed(const QString& name) {
    for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                       VpnState::disconnecting, VpnState::error}) {
        if (vpnStateName(s) == name) return s;
    }
    return std::nullopt;
}

// Holds the tunnel state that the screen and the actions read. It moves only through set(): the
// disconnect and switchTo callbacks wired in Session just print, so a script that wants the state
// to follow them must send a "tunnel" op itself.
class ScriptedTunnel final : public Notifier<VpnRuntime> {
public:
    ScriptedTunnel() : Notifier<VpnRuntime>(VpnRuntime{}) {}
    void set(VpnRuntime r) { publish(std::move(r)); }
};

// Each request is printed and finished at once, with no effect on the scripted tunnel. QCoro::Task
// starts eagerly, so the line appears at the call, even if the caller never awaits the task.
class PrintingGate final : public ConnectGate {
public:
    QCoro::Task<void> connectWithAds(ConfigEntry entry, bool isFree) override {
        emitLine(
            {{"gate", "connectWithAds"}, {"entries", Json::array({entryJson(entry)})}, {"isFree", isFree}});
        co_return;
    }
    QCoro::Task<void> connectFree(ConfigEntry entry) override {
        emitLine({{"gate", "connectFree"}, {"entries", Json::array({entryJson(entry)})}, {"isFree", true}});
        co_return;
    }
    QCoro::Task<void> connectBestWithAds(std::vector<ConfigEntry> entries, QString remark) override {
        Json list = Json::array();
        for (const ConfigEntry& e : entries) list.push_back(entryJson(e));
        emitLine({{"gate", "connectBestWithAds"}, {"entries", list}, {"remark", toStd(remark)}});
        co_return;
    }
    QCoro::Task<void> disconnectWithAds() override {
        emitLine({{"gate", "disconnectWithAds"}});
        co_return;
    }
    // Fixed answers for an idle gate: since every request ends inside its own call, there is never
    // a pending entry to report.
    bool isFreeUri(const std::optional<QString>&) const override { return false; }
    bool busy() const override { return false; }
    std::optional<QString> pendingUri() const override { return std::nullopt; }
    std::optional<PendingBest> pendingBest() const override { return std::nullopt; }
};

Json actionsJson(const std::vector<RowAction>& actions) {
    Json list = Json::array();
    for (const RowAction& a : actions)
        list.push_back({{"key", toStd(a.key)}, {"label", toStd(a.label)}, {"danger", a.danger}});
    return list;
}

// Wires one screen state to the container's real controllers and to the scripted tunnel, gate and
// dialogs, then carries out script ops on it. The constructor brings the screen to rest, run()
// handles one op and drains what it started, and the destructor takes the screen down. The
// container must outlive the session. Callbacks capture this, so the object must stay where it was
// built.
class Session {
public:
    // The settings must already be loaded, as actionsCommand ensures: the snapshot taken here is
    // what later changes are compared with.
    Session(ProviderContainer& container, bool desktop, bool tv) : container_(container), tv_(tv) {
        settings_ = container_.get(settingsProvider);
        lastSettings_ = *settings_->state();
        QObject::connect(settings_.get(), &NotifierBase::changed, [this] { _settingsChanged(); });
        configs_ = container_.get(configsControllerProvider);
        imported_ = container_.get(importedConfigsProvider);
        subs_ = container_.get(subscriptionsProvider);
        // waitFor spins a local event loop until the task ends. Both stores are ready before the
        // list is refreshed, so the screen does not start while they are still loading.
        QCoro::waitFor(imported_->ready());
        QCoro::waitFor(subs_->ready());
        QCoro::waitFor(configs_->started());
        QCoro::waitFor(configs_->softRefresh());

        ConnectScreenParts p;
        p.container = &container_;
        p.settings = settings_;
        // The callbacks hold their own shared pointers and read the state at each call, so the
        // screen sees the current value and not the one from construction.
        p.configs = [c = configs_] { return *c->state(); };
        p.configsChanges = configs_;
        p.runtime = [t = tunnel_] { return *t->state(); };
        p.runtimeChanges = tunnel_;
        p.gate = gate_;
        // No live members and no URL-test result are offered, so anything in the screen that asks
        // for them gets an empty answer.
        p.liveMembers = [] { return std::vector<ConfigEntry>{}; };
        p.urltestNow = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        p.appShown = [] { return true; };
        ProviderContainer* c = &container_;
        p.strings = [c] { return *c->get(stringsProvider); };
        state_ = std::make_unique<ConnectScreenState>(std::move(p), desktop);
        // Connected before start(), so that a toast raised while the screen starts is printed too.
        QObject::connect(state_.get(), &ConnectScreenState::toastRequested,
                         [](const QString& key, const QString& text, int, const QString&) {
                             emitLine({{"toast", toStd(key)}, {"text", toStd(text)}});
                         });
        state_->start();

        dialogs_->onEvent = [](const Json& e) { emitLine(e); };
        // Hooked up after start(), so writes reported earlier leave no line. From here each
        // reported write gives one, with "failed" added only when it did not succeed.
        container_.get(appStorageProvider)->onWritten = [](const QString& key, bool ok) {
            Json line = {{"write", toStd(key)}};
            if (!ok) line["failed"] = true;
            emitLine(line);
        };
        ActionParts a;
        a.imported = imported_;
        a.subscriptions = subs_;
        a.configs = configs_;
        a.dialogs = dialogs_;
        a.gate = gate_;
        a.runtime = [t = tunnel_] { return *t->state(); };
        // Effects that would leave the process are replaced by printed events from here on. The
        // clipboard and URL callbacks return true, so the actions follow their success path.
        a.tunnel.disconnect = [] { emitLine({{"vpn", "disconnect"}, {"args", Json::array()}}); };
        a.tunnel.relabelActive = [](QString remark, QString uri) {
            emitLine({{"vpn", "relabelActive"}, {"args", Json::array({toStd(remark), toStd(uri)})}});
        };
        a.tunnel.switchTo = [](ConfigEntry e, std::optional<QString> session) -> QCoro::Task<void> {
            emitLine({{"vpn", "switchTo"}, {"args", Json::array({entryJson(e), optText(session)})}});
            co_return;
        };
        a.strings = [c] { return *c->get(stringsProvider); };
        // Builds the TV texts at each call from the locale of the current strings, so a --language
        // override reaches them as well.
        a.tvText = [c](const char* key) {
            return TvStrings(c->get(stringsProvider)->locale()).tvT(QLatin1String(key));
        };
        a.setClipboard = [](QString text) {
            emitLine({{"clipboard", toStd(text)}});
            return true;
        };
        a.openUrl = [](QUrl url) {
            emitLine({{"open", toStd(url.toString())}});
            return true;
        };
        a.sendToTv = [](QString link) { emitLine({{"sendToTv", toStd(link)}}); };
        a.onTv = [this] { return tv_; };
        a.fetchStates = [c] { return c->get(subFetchStatusProvider); };
        actions_ = ConnectActions::make(state_.get(), std::move(a));
        settle();
    }

    // The screen goes first, while the write hook is still set, so writes reported during its
    // teardown are printed. The storage belongs to the container and lives on, so the hook is then
    // cleared and later writes stay silent.
    ~Session() {
        state_.reset();
        container_.get(appStorageProvider)->onWritten = nullptr;
    }

    // Pumps events until the screen reports nothing pending both before and after an extra pass,
    // since handling one event can queue another. The limit of 100 rounds keeps a screen that
    // stays pending from hanging the tool. processEvents does not wait for timers that are not yet
    // due; the "wait" op is for those.
    void settle() {
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!state_->pending()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (!state_->pending()) return;
            }
        }
    }

    // Runs one op to its end. Bad input throws Refusal, and an op that gets through is followed by
    // _drain(), so its stored effects are visible to the next line.
    void run(const Json& call) {
        if (!call.is_object()) throw Refusal{"a line is not an object"};
        const std::string op = call.value("op", std::string());
        // Cleared even when the op brings no answers, so that leftovers from the previous op
        // cannot reply to this op's dialogs.
        dialogs_->answers.clear();
        if (const auto a = call.find("answers"); a != call.end()) {
            if (!a->is_array()) throw Refusal{"answers is a list"};
            for (const Json& each : *a) dialogs_->answers.push_back(each);
        }
        ConnectScreenState& s = *state_;
        if (op == "tunnel") {
            _tunnel(call);
        } else if (op == "select") {
            const std::optional<Tab> tab = ConnectScreenState::tabNamed(needText(call, "tab"));
            if (!tab) throw Refusal{"no such tab"};
            s._beginSelection(*tab, needText(call, "group"), needText(call, "uri"));
        } else if (op == "toggle") {
            s._toggleSelected(needText(call, "group"), needText(call, "uri"));
        } else if (op == "exit") {
            s._exitSelection();
        } else if (op == "bar") {
            // Settles first so that the count and buttons reflect work still queued. With no
            // selection active, the bar is asked for the current tab.
            settle();
            const std::optional<Tab> tab = s.selectingTabValue();
            const SelectionBarView bar =
                actions_.batch->bar(tab.value_or(s.currentTab()), *configs_->state());
            Json keys = Json::array();
            for (const SelectionBarButton& b : bar.buttons) keys.push_back(toStd(b.key));
            emitLine({{"bar", {{"count", bar.count}, {"text", toStd(bar.text)}, {"buttons", keys}}}});
        } else if (op == "batch") {
            const QString what = needText(call, "what");
            // Translates script words to the button keys runBarButton takes:
            // {"op":"batch","what":"ungroup"} finds "ungroup" and runs "removeFromGroup". A word
            // outside the table is refused before anything runs.
            static const std::map<QString, QString> keys = {{"save", "saveToMyConfigs"},
                                                            {"delete", "delete"},
                                                            {"ungroup", "removeFromGroup"},
                                                            {"move", "moveToGroup"},
                                                            {"ping", "ping"}};
            const auto it = keys.find(what);
            if (it == keys.end()) throw Refusal{"batch is save, delete, ungroup, move or ping"};
            QCoro::waitFor(actions_.runBarButton(it->second));
        } else if (op == "row" || op == "run") {
            // Both ops build the same list, so "run" can start only an action that "row" would
            // show for that row and place.
            const PingedConfig row = _row(call);
            const QString group = needText(call, "group");
            // The group name alone is enough for the built-in lists: "group":"free" sets the free
            // mark without a "free" flag. A row in another group needs the flag set to count as
            // free or imported.
            const RowPlace place{group, flagOf(call, "free") || group == QLatin1String("free"),
                                 flagOf(call, "imported") || group == QLatin1String("imported")};
            const std::vector<RowAction> list = actions_.rows->list(row, place);
            if (op == "row") {
                emitLine({{"actions", actionsJson(list)}, {"hint", toStd(actions_.rows->hint(row))}});
            } else {
                QCoro::waitFor(_runKey(list, needText(call, "action")));
            }
        } else if (op == "sub" || op == "subRun") {
            const ConfigGroup g = _group(needText(call, "group"));
            // "subRun" picks from the very actions the sheet offers, so a key the sheet leaves out
            // for this group is refused.
            SubSheetView v = actions_.groups->subSheet(g);
            if (op == "sub") {
                emitLine({{"title", toStd(v.title)},
                          {"meta", toStd(v.meta)},
                          {"actions", actionsJson(v.actions)}});
            } else {
                QCoro::waitFor(_runKey(v.actions, needText(call, "action")));
            }
        } else if (op == "groupMenu") {
            const QString id = needText(call, "group");
            const std::vector<ImportGroup>& groups = imported_->state()->groups;
            // The group is copied out, so the action does not depend on the stored list staying
            // unchanged while it runs. The label needs the group's position as well as the group,
            // hence the indexed loop. It does not stop at a match, so with a repeated id the last
            // one wins.
            std::optional<ImportGroup> group;
            QString label;
            for (size_t i = 0; i < groups.size(); ++i) {
                if (groups[i].id != id) continue;
                group = groups[i];
                label = actions_.prompts->importGroupLabel(groups[i], int(i));
            }
            if (!group) throw Refusal{"no import group " + toStd(id)};
            QCoro::waitFor(actions_.groups->onImportedGroupAction(*group, label, needText(call, "choice")));
        } else if (op == "update") {
            QCoro::waitFor(actions_.updates->run(_group(needText(call, "group"))));
        } else if (op == "cancelUpdate") {
            actions_.updates->cancel(_group(needText(call, "group")));
        } else if (op == "card") {
            const UpdateLine line = actions_.updates->line(_group(needText(call, "group")));
            // An empty key gives a null "line", whatever the text holds, so a driver can tell no
            // status from a status.
            emitLine(
                {{"busy", line.busy}, {"line", line.key.isEmpty() ? Json(nullptr) : Json(toStd(line.text))}});
        } else if (op == "sort") {
            const std::shared_ptr<SortSheetModel> m = _sortModel(call);
            Json items = Json::array();
            for (int i = 0; i < m->count(); ++i) {
                const QModelIndex at = m->index(i);
                items.push_back({{"id", toStd(m->data(at, SortSheetModel::IdRole).toString())},
                                 {"label", toStd(m->data(at, SortSheetModel::LabelRole).toString())},
                                 {"up", m->data(at, SortSheetModel::CanMoveUpRole).toBool()},
                                 {"down", m->data(at, SortSheetModel::CanMoveDownRole).toBool()}});
            }
            emitLine({{"items", items}});
        } else if (op == "sortMove") {
            // Asks for the model again instead of keeping the one "sort" listed, so both indices
            // are taken against the model as it is now. An index missing from the op is passed on
            // as -1.
            const std::shared_ptr<SortSheetModel> m = _sortModel(call);
            m->drop(call.value("from", -1), call.value("to", -1));
            // Drains while m is still held, so the writes started by the move settle before the
            // model can be released. The drain at the end of run() comes only after that.
            _drain();
        } else if (op == "show") {
            Json selection = Json::array();
            for (const QString& key : s.selection().keys()) {
                const qsizetype at = key.indexOf(QChar(u'\0'));
                selection.push_back(Json::array({toStd(key.left(at)), toStd(key.mid(at + 1))}));
            }
            emitLine(
                {{"selectingTab", s.selectingTabValue() ? Json(toStd(s.selectingTabName())) : Json(nullptr)},
                 {"selection", selection},
                 {"inline", true}});
        } else if (op == "wait") {
            // The event loop keeps running during the pause, so timers fire and whatever they
            // print comes before this op's "done".
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(call.value("ms", 0))));
        } else {
            throw Refusal{"unknown op \"" + op + "\""};
        }
        _drain();
    }

private:
    // The list is taken by value because this is a coroutine: the copy lives in its frame, so the
    // chosen action and anything its callable captured survive the co_await. A reference to the
    // caller's list would tie them to the caller. The first matching key wins.
    QCoro::Task<void> _runKey(std::vector<RowAction> list, QString key) {
        for (const RowAction& a : list) {
            if (a.key == key) {
                auto running = a.run();
                co_await running;
                co_return;
            }
        }
        throw Refusal{"no action " + toStd(key)};
    }

    // The writes started by an op land, then the list and the screen catch up.
    void _drain() {
        // The store may be absent, in which case there is nothing to wait for. Refreshing before
        // the writes had settled could show the next op a list from before the change.
        if (const std::shared_ptr<AppStorage> storage = container_.get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
        QCoro::waitFor(configs_->softRefresh());
        settle();
    }

    std::shared_ptr<SortSheetModel> _sortModel(const Json& call) const {
        const QString what = needText(call, "what");
        if (what == QLatin1String("subs")) return actions_.groups->subsSortModel();
        if (what == QLatin1String("groups")) return actions_.groups->importGroupsSortModel();
        throw Refusal{"sort is subs or groups"};
    }

    // Returns a copy, so the group stays usable while an action refreshes the list it came from.
    ConfigGroup _group(const QString& id) const {
        for (const ConfigGroup& g : configs_->state()->groups)
            if (g.id == id) return g;
        throw Refusal{"no group " + toStd(id)};
    }

    PingedConfig _row(const Json& call) const {
        const QString group = needText(call, "group");
        const QString uri = needText(call, "uri");
        const ConfigsState& st = *configs_->state();
        // Stays null for an unknown group, which then ends in the same refusal as an unknown URI.
        // The stored groups are checked last, so one whose id was "free" or "imported" would take
        // the place of the built-in list.
        const std::vector<PingedConfig>* rows = nullptr;
        if (group == QLatin1String("imported")) rows = &st.importedConfigs;
        if (group == QLatin1String("free")) rows = &st.freeConfigs;
        for (const ConfigGroup& g : st.groups)
            if (g.id == group) rows = &g.configs;
        if (rows) {
            for (const PingedConfig& r : *rows)
                if (r.entry.uri == uri) return r;
        }
        throw Refusal{"no row " + toStd(uri) + " in " + toStd(group)};
    }

    // Starts from a copy of the current state, so fields the op does not name keep their values:
    // after "status":"connected", an op with only "error" leaves the status connected. The copy is
    // published once at the end, so a refused op changes nothing.
    void _tunnel(const Json& call) {
        VpnRuntime r = *tunnel_->state();
        if (const auto status = textOf(call, "status")) {
            const std::optional<VpnState> st = vpnStateNamed(*status);
            if (!st) throw Refusal{"no tunnel status " + toStd(*status)};
            r.status = *st;
        }
        if (call.contains("reconnecting")) r.reconnecting = flagOf(call, "reconnecting");
        // The test is for the key and not for its text: an absent key keeps the old value, while a
        // present key for which textOf gives nothing clears it.
        if (call.contains("activeUri")) r.activeUri = textOf(call, "activeUri");
        if (call.contains("activeRemark")) r.activeRemark = textOf(call, "activeRemark");
        if (call.contains("activeSessionId")) r.activeSessionId = textOf(call, "activeSessionId");
        if (call.contains("error")) r.error = textOf(call, "error");
        if (call.contains("internetOk")) {
            // Three values are kept apart: true, false, and null for not known, which becomes an
            // empty optional. The contains() test must come first, as indexing a const Json needs
            // the key to exist.
            const Json& v = call["internetOk"];
            if (!v.is_null() && !v.is_boolean()) throw Refusal{"internetOk is true, false or null"};
            r.internetOk = v.is_null() ? std::nullopt : std::optional<bool>(v.get<bool>());
        }
        tunnel_->set(std::move(r));
    }

    // The signal does not say which setting changed, so the new state is compared with the last
    // snapshot and only a new selected URI or group is printed. The snapshot is renewed on every
    // change, so each difference is reported once.
    void _settingsChanged() {
        const AppSettings now = *settings_->state();
        if (now.lastSelectedUri != lastSettings_.lastSelectedUri ||
            now.lastSelectedGroup != lastSettings_.lastSelectedGroup) {
            emitLine({{"setting", "setLastSelection"},
                      {"args", Json::array({toStd(now.lastSelectedUri), toStd(now.lastSelectedGroup)})}});
        }
        lastSettings_ = now;
    }

    ProviderContainer& container_;
    bool tv_;
    std::shared_ptr<SettingsController> settings_;
    AppSettings lastSettings_;
    std::shared_ptr<ConfigsController> configs_;
    std::shared_ptr<ImportedConfigsController> imported_;
    std::shared_ptr<SubscriptionsController> subs_;
    // Default initializers run before the constructor body, which already copies these three
    // pointers into the callbacks it builds.
    std::shared_ptr<ScriptedTunnel> tunnel_ = std::make_shared<ScriptedTunnel>();
    std::shared_ptr<PrintingGate> gate_ = std::make_shared<PrintingGate>();
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<ConnectScreenState> state_;
    ConnectActions actions_;
};

int usage() {
    std::fprintf(stderr, "usage: harlix-inspect actions [--desktop] [--tv] [--language L] < JSON lines\n");
    return 2;
}

}  // namespace

// Expects only the options, since parsing starts at index 0. Returns 2 for bad arguments, 1
// without a signal descriptor, and 0 at the end of the run, even if some lines were refused.
int actionsCommand(int argc, char** argv) {
    bool desktop = false;
    bool tv = false;
    std::optional<QString> language;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--desktop") {
            desktop = true;
        } else if (a == "--tv") {
            tv = true;
        } else if (a == "--language" && i + 1 < argc) {
            language = QString::fromUtf8(argv[++i]);
        } else {
            return usage();
        }
    }
    const int signals = stopSignalDescriptor();  // before any thread exists
    if (signals < 0) {
        std::fprintf(stderr, "harlix-inspect actions: no signal descriptor\n");
        return 1;
    }
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static.
    // It gets only a program name, which keeps Qt from interpreting this command's options.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);
    {
        // The inner block destroys the container and its controllers while the application object
        // still exists and before the signal descriptor is closed.
        ProviderContainer container;
        if (language) {
            const QLocale locale(*language);
            // Must come before the session first asks for the strings, so that no text is made in
            // another language.
            container.override(stringsProvider,
                               [locale](ProviderRef&) { return std::make_shared<const Strings>(locale); });
        }
        QCoro::waitFor(container.get(settingsProvider)->loaded());
        std::optional<Session> session;
        // Built in place, as its callbacks hold its address; the optional lets it be destroyed
        // before the container.
        session.emplace(container, desktop, tv);

        // "done" follows each line, refused or not, so a driver can send an op and read up to the
        // "done" with its index. A refusal prints its "error" first, with the same index.
        readJsonLines(signals, [&](const std::optional<Json>& call, int index) {
            try {
                if (!call) throw Refusal{"a line is not JSON"};
                session->run(*call);
            } catch (const Refusal& r) {
                emitLine({{"error", r.text}, {"line", index}});
            }
            emitLine({{"done", index}});
        });
        // The teardown may start last writes, so the session ends first and the store is then
        // waited for, while the container that owns it is still alive.
        session.reset();
        if (const std::shared_ptr<AppStorage> storage = container.get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
    }
    ::close(signals);
    return 0;
}

}  // namespace harlix::inspect
