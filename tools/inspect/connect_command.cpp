// harlix-inspect connect [--desktop] [--nav TAB] [--no-motion]: one connect screen state over the
// environment's data file with the real settings and texts; the lists and the tunnel are scripted on standard
// input and the connect gate is recorded. One JSON object a line, each run after the previous
// one's rebuild and after-frame steps, then {"done": i}. Events between: "gate", "publish",
// "setting", "toast", "addSheet", "dashboardTab", "engine", "haptic", "action", "reorderInGroup",
// "applyLocalOrder". The portrait header is driven by "window", "page", "scroll" with a key,
// "pointer" and "hero", the pager by "swipe" and "pill"; "header" and "pages" read them. "subs",
// "imports", "fetch" and "clock" set what the cards and the imported page read beside the lists;
// "card" and "imported" read them, "section" taps a header and "reorder" drops an imported row.
// End of input or SIGTERM: teardown, exit 0.
#include "tools/inspect/commands.h"
#include "tools/inspect/configs_state_json.h"
#include "tools/inspect/json_lines.h"
#include "tools/inspect/stop_signals.h"

#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "core/state/app_activity.h"
#include "data/models/json.h"
#include "design/motion.h"
#include "features/configs/configs_cache.h"
#include "features/connect/connect_or_toggle.h"
#include "features/connect/dashboard_requests.h"
#include "features/connect/selected_connect.h"
#include "features/links/link_intake_provider.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/blocks/tab_strip_geometry.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/group_card_model.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/imported_page_model.h"
#include "features/vpn/connect/imported_rows_model.h"
#include "features/vpn/connect/portrait_header.h"
#include "features/vpn/connect/sub_pager.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace harlix::inspect {

namespace {

using namespace std::chrono_literals;

// Flushed at once, so a driver on a pipe can wait for a line before it sends the next call.
void emitLine(const Json& line) {
    std::printf("%s\n", toStd(dumpJson(line)).c_str());
    std::fflush(stdout);
}

// Absent and null are refused as missing, and another type is refused inside textOf. An empty text
// passes.
QString needText(const Json& object, const char* key) {
    const std::optional<QString> t = textOf(object, key);
    if (!t) throw Refusal{std::string(key) + " is missing"};
    return *t;
}

Json entriesJson(const std::vector<ConfigEntry>& entries) {
    Json list = Json::array();
    for (const ConfigEntry& e : entries) list.push_back({{"remark", toStd(e.remark)}, {"uri", toStd(e.uri)}});
    return list;
}

// Null gives no entries, so an omitted list can be handed in as it is. One element that is not an
// object refuses the whole list.
std::vector<ConfigEntry> entriesOf(const Json& list, const char* what) {
    std::vector<ConfigEntry> out;
    if (list.is_null()) return out;
    if (!list.is_array()) throw Refusal{std::string(what) + " is not a list"};
    for (const Json& e : list) {
        if (!e.is_object()) throw Refusal{std::string(what) + " holds an entry that is not an object"};
        // Read first because a missing remark is derived from it. A remark given as an empty text
        // is kept empty, since only an absent or null one falls back.
        const QString uri = textOf(e, "uri").value_or(QString());
        out.push_back({textOf(e, "remark").value_or(ConfigEntry::remarkFromUri(uri)), uri});
    }
    return out;
}

// "pinging" is no stored field: read beside the cache's own reading.
void readPinging(const Json& list, std::vector<PingedConfig>& rows) {
    if (!list.is_array()) return;
    size_t i = 0;
    for (const Json& element : list) {
        // The index counts objects only. From [5, {"pinging": true}] the flag goes to the first
        // row, because the 5 takes no place.
        if (!element.is_object()) continue;
        if (i < rows.size()) rows[i].pinging = flagOf(element, "pinging");
        ++i;
    }
}

ConfigsState listsOf(const Json& doc) {
    // The state is read, and refused if need be, before the flags are laid over it, so the loops
    // below only have to match positions.
    ConfigsState s = configsStateOf(doc);
    if (const auto g = doc.find("groups"); g != doc.end() && g->is_array()) {
        size_t i = 0;
        for (const Json& element : *g) {
            if (!element.is_object()) continue;
            // Elements beyond the groups that were read are passed over. The group index, too,
            // moves on for objects only.
            if (i < s.groups.size()) readPinging(element.value("configs", Json()), s.groups[i].configs);
            ++i;
        }
    }
    readPinging(doc.value("imported", Json()), s.importedConfigs);
    readPinging(doc.value("free", Json()), s.freeConfigs);
    return s;
}

std::optional<VpnState> vpnStateNamed(const QString& name) {
    // Walks the states and compares their names, so the script's spelling is the one vpnStateName
    // gives.
    for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                       VpnState::disconnecting, VpnState::error}) {
        if (vpnStateName(s) == name) return s;
    }
    return std::nullopt;
}

// "candidates" tells two cases apart: null when the choice carries no list, and [] when it carries
// an empty one.
Json choiceJson(const std::optional<SelectedConnect>& c) {
    if (!c) return nullptr;
    return {{"key", toStd(c->key)},
            {"label", toStd(c->label)},
            {"isFree", c->isFree},
            {"persist", c->persist},
            {"groupId", toStd(c->groupId)},
            {"candidates", c->candidates ? entriesJson(*c->candidates) : Json(nullptr)}};
}

// Stands where the app's list controller would be. It holds a default state until the first "list"
// call, and each set replaces the state as a whole.
class ScriptedLists final : public Notifier<ConfigsState> {
public:
    ScriptedLists() : Notifier<ConfigsState>(ConfigsState{}) {}
    void set(ConfigsState s) { publish(std::move(s)); }
};

class ScriptedImports final : public Notifier<ImportedState> {
public:
    ScriptedImports() : Notifier<ImportedState>(ImportedState{}) {}
    void set(ImportedState s) { publish(std::move(s)); }
};

// Takes a complete runtime, so a caller that wants to change one field has to start from the
// present state, as _tunnel does.
class ScriptedTunnel final : public Notifier<VpnRuntime> {
public:
    ScriptedTunnel() : Notifier<VpnRuntime>(VpnRuntime{}) {}
    void set(VpnRuntime r) { publish(std::move(r)); }
};

// The gate prints what it is asked; its job is what the script's tunnel says.
class PrintingGate final : public ConnectGate {
public:
    // Like the other calls of this gate, it prints and completes at once. It does not touch job,
    // so the screen sees a pending connection only when the script sets one with "tunnel".
    QCoro::Task<void> connectWithAds(ConfigEntry entry, bool isFree) override {
        said("connectWithAds", {entry}, entry.remark, isFree);
        co_return;
    }
    QCoro::Task<void> connectFree(ConfigEntry entry) override {
        said("connectFree", {entry}, entry.remark, true);
        co_return;
    }
    QCoro::Task<void> connectBestWithAds(std::vector<ConfigEntry> entries, QString remark) override {
        said("connectBestWithAds", entries, remark, false);
        co_return;
    }
    QCoro::Task<void> disconnectWithAds() override {
        said("disconnectWithAds", {}, QString(), false);
        co_return;
    }
    // No link counts as free here, whatever the lists say.
    bool isFreeUri(const std::optional<QString>&) const override { return false; }
    bool busy() const override { return job.has_value(); }
    std::optional<QString> pendingUri() const override {
        // A job shows through exactly one of the two pending readers at most. A best job appears
        // only in pendingBest; a single one gives the link of its first entry, and none if it has
        // no entries.
        if (!job || job->best || job->entries.empty()) return std::nullopt;
        return job->entries.front().uri;
    }
    std::optional<PendingBest> pendingBest() const override {
        if (!job || !job->best) return std::nullopt;
        return PendingBest{job->entries, job->remark};
    }

    struct Job {
        bool best = false;
        std::vector<ConfigEntry> entries;
        QString remark;
    };
    // Written by Session::_tunnel; while it is empty the gate is not busy.
    std::optional<Job> job;

private:
    static void said(const char* op, const std::vector<ConfigEntry>& entries, const QString& remark,
                     bool isFree) {
        emitLine(
            {{"gate", op}, {"entries", entriesJson(entries)}, {"remark", toStd(remark)}, {"isFree", isFree}});
    }
};

// Owns one connect screen and the scripted sources it reads. A call goes through run, which
// changes a source or acts on the screen and then lets the event loop settle; output comes from
// the handlers connected in the constructor and in open, or from the reading calls.
class Session {
public:
    Session(ProviderContainer& container, bool desktop, std::shared_ptr<PrintingGate> gate)
        : container_(container), desktop_(desktop), gate_(std::move(gate)) {
        settings_ = container_.get(settingsProvider);
        // Taken before the handler is connected, so the first change is compared with the settings
        // as they were at the start.
        lastSettings_ = *settings_->state();
        QObject::connect(settings_.get(), &NotifierBase::changed, [this] { _settingsChanged(); });
        QObject::connect(&container_.entry(selectedConnectProvider), &ProviderEntry::changed, [this] {
            emitLine({{"publish", choiceJson(container_.get(selectedConnectProvider))}});
        });
        QObject::connect(&container_.entry(dashboardTabProvider), &ProviderEntry::changed, [this] {
            emitLine({{"dashboardTab", toStd(navTabName(container_.get(dashboardTabProvider)))}});
        });
        // Comes last, so whatever the screen publishes while it starts already has a handler that
        // prints it.
        open();
    }

    // The members declared after state_ would otherwise be destroyed before it. Resetting it by
    // hand ends the screen while everything its callbacks read is still there.
    ~Session() { state_.reset(); }

    // Runs at construction and again for "reopen". The sources are members of the session, so a
    // reopened screen finds the same lists, tunnel and imports, but begins with fresh state of its
    // own.
    void open() {
        ConnectScreenParts p;
        p.container = &container_;
        p.settings = settings_;
        // The closure shares ownership of the source and reads its state on each call, so it never
        // hands out an old snapshot.
        p.configs = [l = lists_] { return *l->state(); };
        p.configsChanges = lists_;
        p.runtime = [t = tunnel_] { return *t->state(); };
        p.runtimeChanges = tunnel_;
        // The page's rows read the script's import groups, as the app's read its store.
        p.imported = [i = imports_] { return *i->state(); };
        p.importedChanges = imports_;
        p.gate = gate_;
        p.liveMembers = [this] { return members_; };
        // Answers with the last "pick" the script gave, or none, and prints that the engine was
        // asked.
        p.urltestNow = [this]() -> QCoro::Task<std::optional<QString>> {
            emitLine({{"engine", "urltestNow"}});
            std::optional<QString> pick = pick_;
            co_return pick;
        };
        // Follows the "activity" call, which changes the same process-wide value.
        p.appShown = [] { return AppActivity::current().value().visible; };
        ProviderContainer* c = &container_;
        p.strings = [c] { return *c->get(stringsProvider); };
        state_ = std::make_unique<ConnectScreenState>(std::move(p), desktop_);
        // The group, card and imported ops print the portrait rows in either layout.
        state_->setPortraitShown(true);
        // The sender is the screen itself, so these connections end with it and a reopened screen
        // does not print each event twice.
        QObject::connect(state_.get(), &ConnectScreenState::toastRequested,
                         [](const QString& key, const QString&, int, const QString&) {
                             emitLine({{"toast", toStd(key)}});
                         });
        QObject::connect(state_.get(), &ConnectScreenState::addSheetRequested, [] {
            emitLine({{"addSheet", true}});
        });
        QObject::connect(state_.get(), &ConnectScreenState::hapticRequested, [](const QString& kind) {
            emitLine({{"haptic", toStd(kind)}});
        });
        // Started only after the handlers above are connected; a toast or haptic raised during the
        // start would otherwise go unprinted.
        state_->start();
    }

    // Until the rebuild and the after-frame steps have run.
    void settle() {
        // Idle has to hold twice, with one more pass of events between, since the pass that
        // cleared the last work may have queued new events. After 100 rounds it returns even if
        // something is still pending, so steady motion cannot hang the command.
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!state_->pending() && !headerMoving()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                if (!state_->pending() && !headerMoving()) return;
            }
        }
    }

    // Runs one call and then settles. A Refusal leaves before the settling, and the caller prints
    // it. A call without "op" gets the empty name and is refused as unknown.
    void run(const Json& call) {
        if (!call.is_object()) throw Refusal{"a line is not an object"};
        const std::string op = call.value("op", std::string());
        ConnectScreenState& s = *state_;
        if (op == "list") {
            // Replaces all lists at once. Without "state" the lists go back to the default, empty
            // state.
            lists_->set(listsOf(call.value("state", Json())));
        } else if (op == "tunnel") {
            _tunnel(call);
        } else if (op == "orb") {
            s.tapOrb();
        } else if (op == "row") {
            s.tapRow(needText(call, "group"), needText(call, "uri"));
        } else if (op == "activate") {
            s.activateRow(needText(call, "group"), needText(call, "uri"));
        } else if (op == "auto") {
            s.tapAuto(needText(call, "group"));
        } else if (op == "dock") {
            // Takes the container's reads but swaps in the scripted tunnel and a printing notice,
            // so the toggle decides from the same runtime as the screen.
            DockReads read = dockReadsOf(container_);
            read.runtime = [t = tunnel_] { return *t->state(); };
            read.notice = [](QString key) { emitLine({{"toast", toStd(key)}}); };
            connectOrToggleWith(std::move(read));
        } else if (op == "quick") {
            container_.set(quickConnectRequestProvider, true);
        } else if (op == "jump" || op == "tab") {
            const QString tab = needText(call, "tab");
            // Checked here so that a wrong name is answered with an error before either navigation
            // call is made.
            if (!ConnectScreenState::tabNamed(tab)) throw Refusal{"no tab " + toStd(tab)};
            if (op == "jump") {
                s.jumpToTab(tab);
            } else {
                s.goSection(tab);
            }
        } else if (op == "pointer") {
            const QString what = needText(call, "what");
            if (what == QLatin1String("down")) {
                s.pointerDown();
            } else if (what == QLatin1String("up")) {
                s.pointerUp();
            } else if (what == QLatin1String("cancel")) {
                s.pointerCancel();
            } else {
                throw Refusal{"pointer is down, up or cancel"};
            }
        } else if (op == "scroll" && call.contains("key")) {
            // This branch has to stand before the plain "scroll" further down, which would match
            // the same name and never look at the key.
            _scrollPage(call);
        } else if (op == "window") {
            _needHeader().setWindow(QSizeF(numberOf(call, "w"), numberOf(call, "h")), call.value("top", 0.0));
        } else if (op == "page") {
            _needHeader().report(needText(call, "key"), numberOf(call, "offset"), numberOf(call, "max"));
        } else if (op == "hero") {
            _needHeader().heroMeasured(numberOf(call, "height"));
        } else if (op == "swipe") {
            // Fractions are cut off, so 1.9 asks for page 1.
            s.swipeTo(int(numberOf(call, "index")));
        } else if (op == "header") {
            emitLine({{"header", _header()}});
        } else if (op == "pages") {
            emitLine({{"pages", _pages()}});
        } else if (op == "scroll") {
            const QString what = needText(call, "what");
            if (what == QLatin1String("start")) {
                s.scrollStarted();
            } else if (what == QLatin1String("end")) {
                s.scrollEnded();
            } else {
                throw Refusal{"scroll is start or end"};
            }
        } else if (op == "select") {
            const std::optional<ConnectScreenState::Tab> tab =
                ConnectScreenState::tabNamed(needText(call, "tab"));
            if (!tab) throw Refusal{"no such tab"};
            s._beginSelection(*tab, needText(call, "scope"), needText(call, "uri"));
        } else if (op == "toggle") {
            s._toggleSelected(needText(call, "scope"), needText(call, "uri"));
        } else if (op == "activity") {
            const std::optional<LifecycleState> life = lifecycleStateFromName(needText(call, "state"));
            if (!life) throw Refusal{"activity is resumed, hidden or paused"};
            AppActivity::apply(*life);
        } else if (op == "wait") {
            const auto ms = std::chrono::milliseconds(call.value("ms", 0));
            // Waits inside the event loop, so timers and animations of the screen go on during the
            // pause. Without "ms" the wait is 0.
            QCoro::waitFor(QCoro::sleepFor(ms));
        } else if (op == "reopen") {
            // The old screen ends before the new one is built. Leaving it to the assignment in
            // open would have both alive for a moment.
            state_.reset();
            open();
        } else if (op == "show") {
            emitLine({{"state", _show()}});
        } else if (op == "group") {
            emitLine(_group(needText(call, "group")));
        } else if (op == "subs") {
            _subs(call);
        } else if (op == "imports") {
            _imports(call);
        } else if (op == "fetch") {
            // Only stored, as with "subs" and "clock": nothing is redrawn or printed until a
            // "card" call reads it.
            fetch_[needText(call, "group")] = needText(call, "state");
        } else if (op == "clock") {
            clock_ = QDateTime::fromSecsSinceEpoch(qint64(numberOf(call, "epoch")), Qt::UTC);
        } else if (op == "pill") {
            _pill(int(numberOf(call, "index")), call.value("how", std::string("tap")));
        } else if (op == "section") {
            s.toggleCollapsed(needText(call, "key"));
        } else if (op == "reorder") {
            _reorder(needText(call, "group"), int(numberOf(call, "from")), int(numberOf(call, "to")));
        } else if (op == "card") {
            emitLine({{"card", _card(needText(call, "group"))}});
        } else if (op == "imported") {
            emitLine({{"imported", _imported()}});
        } else {
            throw Refusal{"unknown op \"" + op + "\""};
        }
        // Reached by the reading calls as well, so the "done" line of every accepted call follows
        // a settled screen.
        settle();
    }

private:
    // Absent, null and texts that look like numbers are all refused; there is no default.
    static double numberOf(const Json& call, const char* key) {
        const auto it = call.find(key);
        if (it == call.end() || !it->is_number()) throw Refusal{std::string(key) + " is not a number"};
        return it->get<double>();
    }

    // Without a header, as in the desktop form, nothing can be moving, and settle then depends on
    // the screen alone.
    bool headerMoving() const { return state_->header() && state_->header()->pending(); }

    void _subs(const Json& call) {
        const auto items = call.find("items");
        if (items == call.end() || !items->is_array()) throw Refusal{"items is not a list"};
        // The list replaces the earlier one and is not merged into it.
        subs_.clear();
        for (const Json& item : *items) {
            if (!item.is_object()) throw Refusal{"items holds an entry that is not an object"};
            const Subscription sub = Subscription::fromJson(item);
            // Stored under the id its group has in the lists: a subscription with id 7 is found by
            // a card for sub_7. If an id comes twice, the later entry wins.
            subs_.insert_or_assign(QStringLiteral("sub_") + sub.id, sub);
        }
    }

    void _imports(const Json& call) {
        // Built completely before anything is stored, so a refused entry leaves the earlier
        // imports in force.
        ImportedState next;
        const Json configs = call.value("configs", Json::array());
        const Json groups = call.value("groups", Json::array());
        if (!configs.is_array() || !groups.is_array()) throw Refusal{"configs and groups are lists"};
        for (const Json& c : configs) {
            if (!c.is_object()) throw Refusal{"configs holds an entry that is not an object"};
            CustomConfig cc;
            cc.uri = textOf(c, "uri").value_or(QString());
            cc.groupId = textOf(c, "groupId").value_or(QString());
            // The script gives no id of its own, so the link serves as one; two entries with the
            // same link share it.
            cc.id = cc.uri;
            next.configs.push_back(std::move(cc));
        }
        for (const Json& g : groups) {
            if (!g.is_object()) throw Refusal{"groups holds an entry that is not an object"};
            next.groups.push_back({needText(g, "id"), textOf(g, "name").value_or(QString()), {}});
        }
        // The copy has to come first, since the next line moves the value away. imported_ feeds
        // _importedPage, while the notifier feeds the screen.
        imported_ = next;
        imports_->set(std::move(next));
    }

    // A tap on the shown, settled pill hands its index to the owner; another tap settles the pages
    // there; a long press always hands it over.
    void _pill(int index, const std::string& how) {
        const SubPager* p = state_->pager();
        if (!p || index < 0 || index >= p->ids().size()) throw Refusal{"no pill at that index"};
        if (how != "tap" && how != "long") throw Refusal{"how is tap or long"};
        // A long press skips the test. For a tap, the pager's index and its position value both go
        // in, so the result depends on where the pages rest as well as on which one is chosen.
        if (how == "long" || TabStripGeometry::reselects(index, p->index(), false, p->value())) {
            Q_EMIT state_->hapticRequested(QStringLiteral("medium"));
            emitLine({{"action", "onSubPill"}, {"args", Json::array({index})}});
            return;
        }
        Q_EMIT state_->hapticRequested(QStringLiteral("selection"));
        // Position and page are both moved to the index, the two things the test above reads on
        // the next tap.
        state_->setPagerValue(index);
        state_->swipeTo(index);
    }

    // Computed afresh on each call from the current rows, the stored imports and the folded
    // sections.
    ImportedPage _importedPage() const {
        const Strings texts = state_->texts();
        return ImportedPageModel::page(
            state_->configsState().importedConfigs, imported_, state_->collapsedSections(), texts,
            [&texts](const ImportGroup& g, int i) { return ImportedPageModel::groupLabel(g, i, texts); });
    }

    // Prints the move and changes nothing in the lists; to show the new order the script has to
    // send it with "list" or "imports".
    void _reorder(const QString& group, int from, int to) {
        const ImportedPage page = _importedPage();
        for (const ImportedSection& sec : page.sections) {
            if (sec.groupId != group) continue;
            // A drop that yields no move prints nothing and is still no error. The printed
            // positions are those of the move, which need not equal the ones passed in.
            if (const std::optional<ImportedMove> m = ImportedPageModel::drop(sec, from, to)) {
                emitLine({{"reorderInGroup", Json::array({toStd(m->groupId), m->from, m->to})}});
                emitLine({{"applyLocalOrder", true}});
            }
            return;
        }
        throw Refusal{"no imported section of that group"};
    }

    // What the page draws: the state's rows model, a folded section without its rows.
    Json _imported() const {
        const ImportedRowsModel* m = state_->importedModel();
        if (!m) throw Refusal{"no imported rows"};
        Json sections = Json::array();
        const auto rowJson = [](const ImportedRowItem& i) {
            // A negative drag index means the row has no place to be dragged from, and is printed
            // as null.
            return Json{{"uri", toStd(i.uri)},
                        {"drag", i.dragIndex >= 0 ? Json(i.dragIndex) : Json(nullptr)}};
        };
        // Without import groups the page is one card without a header.
        if (m->page().plain && !m->page().sections.empty()) {
            const ImportedSection& only = m->page().sections.front();
            sections.push_back({{"key", toStd(only.key)},
                                {"label", toStd(only.label)},
                                {"count", only.count},
                                {"collapsed", only.collapsed},
                                {"rows", Json::array()}});
        }
        // Rows belong to the last section opened before them: header, row, row, header, row gives
        // two sections with two rows and one. Info items are left out, and so is a row that comes
        // before any section.
        for (const ImportedRowItem& i : m->items()) {
            if (i.kind == QLatin1String("header")) {
                sections.push_back({{"key", toStd(i.key)},
                                    {"label", toStd(i.title)},
                                    {"count", i.count},
                                    {"collapsed", i.collapsed},
                                    {"rows", Json::array()}});
            } else if (i.kind != QLatin1String("info") && !sections.empty()) {
                sections.back()["rows"].push_back(rowJson(i));
            }
        }
        return {{"empty", m->empty()}, {"sections", sections}};
    }

    Json _card(const QString& id) const {
        GroupCardInputs in;
        bool found = false;
        // The search runs to the end, so of two groups with the same id the later one is used.
        for (const ConfigGroup& g : state_->configsState().groups) {
            if (g.id == id) {
                in.group = g;
                found = true;
            }
        }
        if (!found) throw Refusal{"no group " + toStd(id)};
        // A group without a subscription entry is still drawn; its card just has no subscription
        // input. An empty web page address is treated like a missing one.
        if (const auto sub = subs_.find(id); sub != subs_.end()) {
            in.subscription = sub->second;
            if (!sub->second.webPageUrl.value_or(QString()).isEmpty()) in.browserUrl = sub->second.webPageUrl;
        }
        if (const auto f = fetch_.find(id); f != fetch_.end()) in.fetchState = f->second;
        // Real time is used until a "clock" call sets a fixed moment, so output that depends on
        // dates is repeatable only after one.
        in.now = clock_.isValid() ? clock_ : QDateTime::currentDateTimeUtc();
        const GroupCard c = GroupCardModel::card(in, state_->texts());
        const Json bar = c.meta.bar
                             ? Json({{"fraction", c.meta.bar->fraction}, {"tone", toStd(c.meta.bar->tone)}})
                             : Json(nullptr);
        // Three outcomes: null when no renewal is offered, "ask" when it is offered without a
        // target, and an object when there is one.
        Json renew = nullptr;
        if (c.renew) renew = c.renewTarget ? Json({{"target", toStd(*c.renewTarget)}}) : Json("ask");
        return {{"meta",
                 {{"key", toStd(c.meta.key)},
                  {"text", toStd(c.meta.text)},
                  {"tone", toStd(c.meta.tone)},
                  {"bar", bar}}},
                {"busy", c.busy},
                {"browser", c.browser ? Json(toStd(*c.browser)) : Json(nullptr)},
                {"announce", toStd(c.announce)},
                {"renew", renew},
                {"note",
                 c.note ? Json({{"key", toStd(c.note->key)}, {"spinner", c.note->spinner}}) : Json(nullptr)}};
    }

    // The header belongs to the screen, so a const method can still hand out a reference that
    // changes it. In the desktop form the call is refused.
    PortraitHeader& _needHeader() const {
        if (!state_->header()) throw Refusal{"the desktop form has no header"};
        return *state_->header();
    }

    // {"op": "scroll", "key", "what": "start"|"update"|"end", "offset", "delta", "velocity"}: one
    // page's scroll as its list reports it; an end without "velocity" carries no drag.
    void _scrollPage(const Json& call) {
        PortraitHeader& h = _needHeader();
        const QString key = needText(call, "key");
        const QString what = needText(call, "what");
        // A start or an end may bring an offset, which is reported before the event itself. The
        // page's known maximum is kept; only a page not seen before needs "max" in the call. An
        // update passes its offset on directly instead.
        if (call.contains("offset") && what != QLatin1String("update")) {
            h.report(key, numberOf(call, "offset"), h.page(key) ? h.page(key)->max : numberOf(call, "max"));
        }
        if (what == QLatin1String("start")) {
            // The screen hears of the start before the header does.
            state_->scrollStarted();
            h.scrollStart(key);
        } else if (what == QLatin1String("update")) {
            h.scrollUpdate(key, numberOf(call, "offset"), call.value("delta", 0.0));
        } else if (what == QLatin1String("end")) {
            // A velocity of 0 and a missing one differ: the first is a drag that ended at rest,
            // the second an end with no drag at all.
            h.scrollEnd(key, call.contains("velocity") ? std::optional<double>(numberOf(call, "velocity"))
                                                       : std::nullopt);
            // The reverse of the start: the header has dealt with the end before the screen hears
            // of it.
            state_->scrollEnded();
        } else {
            throw Refusal{"scroll is start, update or end"};
        }
    }

    Json _header() const {
        const PortraitHeader& h = _needHeader();
        const HeaderLayers l = h.layers();
        const HeroStatus st = state_->heroStatus();
        const VpnRuntime& r = state_->runtimeDrawn();
        // The counters are null unless the tunnel is connected and not in its DNS-only form, even
        // if the script has set totals.
        const bool shown = r.status == VpnState::connected && !r.dnsOnly;
        return {{"tall", h.tall()},
                {"orbSize", h.orbSize()},
                {"heroIdle", h.hero().heroIdle()},
                {"heroLive", h.hero().heroLive()},
                {"height", h.heroHeight()},
                {"distance", l.distance},
                {"collapse", l.collapse},
                {"pull", h.pull().pull()},
                {"nudge", l.nudge},
                {"stripTop", l.stripTop},
                {"cover", l.cover},
                {"fade", l.fade},
                {"stickyBar", l.barVisible},
                {"status", {{"key", toStd(st.key)}, {"text", toStd(st.text)}, {"tone", toStd(st.tone)}}},
                {"pill", toStd(state_->pillLabel())},
                {"counters",
                 shown ? Json({{"down", r.stats.downTotal}, {"up", r.stats.upTotal}}) : Json(nullptr)}};
    }

    Json _pages() const {
        const SubPager* p = state_->pager();
        if (!p) throw Refusal{"the desktop form has no pages"};
        const SectionStrip strip = state_->sectionStrip();
        Json labels = Json::array(), glyphs = Json::array();
        for (const QString& l : strip.labels) labels.push_back(toStd(l));
        // A section without glyphs gets a null, so the list keeps one entry for each lead and
        // positions stay aligned.
        for (const std::optional<PillGlyphs>& g : strip.leads) {
            if (!g) {
                glyphs.push_back(nullptr);
                continue;
            }
            Json kinds = Json::array();
            for (ProtoGlyphKind k : g->kinds) kinds.push_back(toStd(protoGlyphKindName(k)));
            glyphs.push_back(kinds);
        }
        Json ids = Json::array(), swipe = Json::array(), scrolls = Json::array();
        const QStringList& list = p->ids();
        // Stays -1 when there is no subscription page; no index matches it then.
        int lastSub = -1;
        for (int i = 0; i < list.size(); ++i) {
            if (list[i] != QLatin1String("free") && list[i] != QLatin1String("imported")) lastSub = i;
        }
        // Decides the flag of the last subscription page. For free, sub_1, sub_2 the printed flags
        // are true, false, true; for free, sub_1, imported they are true, false, true as well, but
        // there the last true comes from the imported page, since sub_1 has it as a successor.
        const bool importedLast = !list.isEmpty() && list.back() == QLatin1String("imported");
        for (int i = 0; i < list.size(); ++i) {
            ids.push_back(toStd(list[i]));
            const bool sub = list[i] != QLatin1String("free") && list[i] != QLatin1String("imported");
            // A subscription page's rows leave horizontal drags to the pager unless nothing follows it.
            swipe.push_back(!sub || (i == lastSub && !importedLast));
        }
        if (const PortraitHeader* h = state_->header()) {
            for (const QString& k : h->pageKeys()) scrolls.push_back(toStd(k));
        }
        return {{"ids", ids},
                {"index", p->index()},
                {"active", toStd(p->activeKey())},
                {"landed", p->landed()},
                {"strip", {{"key", toStd(strip.key)}, {"labels", labels}, {"glyphs", glyphs}}},
                {"swipe", swipe},
                {"scrolls", scrolls}};
    }

    void _tunnel(const Json& call) {
        // Starts from a copy of the present runtime, so members the call leaves out keep their
        // value. {"status": "connected"} alone does not touch the active link or the counters.
        VpnRuntime r = *tunnel_->state();
        if (const auto status = textOf(call, "status")) {
            const std::optional<VpnState> st = vpnStateNamed(*status);
            if (!st) throw Refusal{"no tunnel status " + toStd(*status)};
            r.status = *st;
        }
        if (call.contains("reconnecting")) r.reconnecting = flagOf(call, "reconnecting");
        // Tested for presence and not for a value, because null has a meaning here: it clears the
        // field, while leaving the member out keeps it.
        if (call.contains("activeUri")) r.activeUri = textOf(call, "activeUri");
        if (call.contains("activeRemark")) r.activeRemark = textOf(call, "activeRemark");
        if (call.contains("error")) r.error = textOf(call, "error");
        if (call.contains("internetOk")) {
            const Json& v = call["internetOk"];
            if (!v.is_null() && !v.is_boolean()) throw Refusal{"internetOk is true, false or null"};
            // Three values are kept apart: null for not known, and true or false for a result.
            r.internetOk = v.is_null() ? std::nullopt : std::optional<bool>(v.get<bool>());
        }
        if (const auto st = call.find("stats"); st != call.end() && st->is_object()) {
            // Both totals are set together, so {"down": 5} also puts the upload total back to 0.
            r.stats.downTotal = st->value("down", std::int64_t(0));
            r.stats.upTotal = st->value("up", std::int64_t(0));
        }
        // The members, the pick and the job live outside the runtime. They are stored before the
        // publish at the end, so a listener that reads them in response finds the new values.
        if (call.contains("members")) members_ = entriesOf(call["members"], "members");
        if (call.contains("pick")) pick_ = textOf(call, "pick");
        if (call.contains("job")) {
            const Json& j = call["job"];
            if (j.is_null()) {
                // Null ends the pending job; a call without "job" leaves it as it is.
                gate_->job.reset();
            } else {
                if (!j.is_object()) throw Refusal{"job is null or an object"};
                gate_->job =
                    PrintingGate::Job{flagOf(j, "best"), entriesOf(j.value("entries", Json()), "entries"),
                                      textOf(j, "remark").value_or(QString())};
            }
        }
        // A single publish for the whole call, so listeners never see a new status with an old
        // link.
        tunnel_->set(std::move(r));
    }

    // The signal does not say what changed, so the new settings are compared with the last copy.
    // Only the selection, the tab index and the subscription page give a line; other changes pass
    // silently.
    void _settingsChanged() {
        const AppSettings now = *settings_->state();
        // Link and group are printed as one event, even if only one of them differs.
        if (now.lastSelectedUri != lastSettings_.lastSelectedUri ||
            now.lastSelectedGroup != lastSettings_.lastSelectedGroup) {
            emitLine({{"setting", "setLastSelection"},
                      {"args", Json::array({toStd(now.lastSelectedUri), toStd(now.lastSelectedGroup)})}});
        }
        if (now.lastConnectTabIndex != lastSettings_.lastConnectTabIndex) {
            emitLine(
                {{"setting", "setLastConnectTabIndex"}, {"args", Json::array({now.lastConnectTabIndex})}});
        }
        if (now.lastSubPageId != lastSettings_.lastSubPageId) {
            emitLine({{"setting", "setLastSubPageId"}, {"args", Json::array({toStd(now.lastSubPageId)})}});
        }
        // Updated after the comparisons, since each later change is told against it.
        lastSettings_ = now;
    }

    Json _show() const {
        const ConnectScreenState& s = *state_;
        Json tabs = s.tabs() ? Json::array() : Json(nullptr);
        for (const QString& t : s.tabNames()) tabs.push_back(toStd(t));
        Json selection = Json::array();
        for (const QString& key : s.selection().keys()) {
            // A selection key is the scope, a zero character and the link. The first zero splits
            // it, so for g1, zero, link1 the scope is g1 and the link is link1.
            const qsizetype at = key.indexOf(QChar(u'\0'));
            selection.push_back({{"scope", toStd(key.left(at))}, {"uri", toStd(key.mid(at + 1))}});
        }
        Json pick = nullptr;
        if (s.autoPick()) pick = {{"remark", toStd(s.autoPick()->remark)}, {"uri", toStd(s.autoPick()->uri)}};
        return {{"selectedKey", optText(s.selectedKey())},
                {"autoChosen", s.autoChosen()},
                {"restored", s.selectionRestored()},
                {"savedKey", toStd(s.savedKey())},
                {"savedGroup", toStd(s.savedGroup())},
                {"tabs", tabs},
                {"currentTab", toStd(s.currentTabName())},
                {"autoPick", pick},
                {"selectingTab", s.selectingTabValue() ? Json(toStd(s.selectingTabName())) : Json(nullptr)},
                {"selection", selection},
                {"published", choiceJson(s.lastPublished())}};
    }

    Json _group(const QString& id) const {
        const GroupRowsModel* m = state_->groupModel(id);
        // An unknown group is an ordinary answer marked "missing" and not an error, so a script
        // can check that a group is gone.
        if (!m) return {{"group", toStd(id)}, {"missing", true}};
        Json autoRow = nullptr;
        if (m->autoShown()) {
            const AutoRowView& a = m->autoRow();
            autoRow = {
                {"line", toStd(autoLineKey(a.line))}, {"text", toStd(a.lineText)}, {"flag", toStd(a.flag)}};
        }
        Json info = Json::array();
        for (const PingedConfig& r : m->infoRows()) info.push_back(toStd(r.entry.remark));
        // "sections" and "rows" are null when the model has no such form, which is different from
        // an empty list.
        Json sections = nullptr;
        if (m->sections()) {
            sections = Json::array();
            for (const ShownSection& sec : *m->sections()) {
                Json keys = Json::array();
                for (const QString& k : sec.rowKeys) keys.push_back(toStd(k));
                sections.push_back({{"key", toStd(sec.key)},
                                    {"label", toStd(sec.label)},
                                    {"order", sec.order},
                                    {"rows", keys}});
            }
        }
        Json rows = nullptr;
        if (m->flatRowKeys()) {
            rows = Json::array();
            for (const QString& k : *m->flatRowKeys()) rows.push_back(toStd(k));
        }
        return {{"group", toStd(id)}, {"autoRow", autoRow},  {"info", info},         {"sections", sections},
                {"rows", rows},       {"epoch", m->epoch()}, {"held", m->lastHeld()}};
    }

    // Held by reference: the container has to outlive the session, which connectCommand ensures by
    // declaring it first.
    ProviderContainer& container_;
    bool desktop_;
    std::shared_ptr<PrintingGate> gate_;
    std::shared_ptr<SettingsController> settings_;
    AppSettings lastSettings_;
    std::shared_ptr<ScriptedLists> lists_ = std::make_shared<ScriptedLists>();
    std::shared_ptr<ScriptedTunnel> tunnel_ = std::make_shared<ScriptedTunnel>();
    std::shared_ptr<ScriptedImports> imports_ = std::make_shared<ScriptedImports>();
    std::vector<ConfigEntry> members_;
    std::optional<QString> pick_;
    std::unique_ptr<ConnectScreenState> state_;
    // What the cards and the imported page read beside the lists.
    std::map<QString, Subscription> subs_;
    std::map<QString, QString> fetch_;
    // The same value that the last "imports" call published, kept here for the page that _reorder
    // works on.
    ImportedState imported_;
    // Invalid until a "clock" call, which is how _card knows to use the real time.
    QDateTime clock_;
};

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect connect [--desktop] [--nav TAB] [--no-motion] < JSON lines\n");
    return 2;
}

}  // namespace

int connectCommand(int argc, char** argv) {
    bool desktop = false;
    std::optional<NavTab> nav;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--desktop") {
            desktop = true;
        } else if (a == "--no-motion") {
            // Applied while the arguments are read, so it is in force before the screen is built.
            Motion::setAppMedia(MotionMedia{true});
        } else if (a == "--nav" && i + 1 < argc) {
            // An unknown tab name ends in the usage text, as does --nav with nothing after it.
            nav = navTabNamed(QString::fromUtf8(argv[++i]));
            if (!nav) return usage();
        } else {
            return usage();
        }
    }
    const int signals = stopSignalDescriptor();  // before any thread exists
    if (signals < 0) {
        std::fprintf(stderr, "harlix-inspect connect: no signal descriptor\n");
        return 1;
    }
    // Static because Qt refers to the count and the vector for as long as the application object
    // lives.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);

    {
        // The inner block destroys the session and the container while app still exists and before
        // the signal descriptor is closed.
        ProviderContainer container;
        // The gate prints: nothing here dials.
        auto gate = std::make_shared<PrintingGate>();
        // Set before the session is built, so code that takes the gate from the container reaches
        // the same printing object that the session passes to the screen.
        container.override(connectGateProvider, [gate](ProviderRef&) { return gate; });
        // The session connects its tab handler later, so the initial tab prints no "dashboardTab"
        // line.
        if (nav) container.set(dashboardTabProvider, *nav);
        // The session copies the settings when it is built. Without this wait, values arriving
        // from the data file could be printed as if the screen had changed them.
        QCoro::waitFor(container.get(settingsProvider)->loaded());
        // Optional, so that the session can be ended by hand before the wait for the store below.
        std::optional<Session> session;
        session.emplace(container, desktop, gate);
        // Brings the first screen to rest, so output caused by opening it comes before the output
        // of the first call.
        session->settle();

        readJsonLines(signals, [&](const std::optional<Json>& call, int index) {
            try {
                // An empty call stands for a line that did not parse; throwing sends it down the
                // same path as any other refused line.
                if (!call) throw Refusal{"a line is not JSON"};
                session->run(*call);
            } catch (const Refusal& r) {
                emitLine({{"error", r.text}, {"line", index}});
            }
            // Printed after an error too, so a driver can wait for this index whatever became of
            // the line.
            emitLine({{"done", index}});
        });
        // Ends the screen first, so settings changed during its teardown are among the writes
        // waited for next.
        session.reset();
        // The settings' last writes land before the process ends.
        if (const std::shared_ptr<AppStorage> storage = container.get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
    }
    ::close(signals);
    return 0;
}

}  // namespace harlix::inspect
