// harlix-inspect desklist: the desktop list's state over lists given on standard input, driven
// by JSON lines. The screen's and the stores' operations are recorded, not run.
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/l10n/strings.h"
#include "data/models/json.h"
#include "design/shell/shell_input.h"
#include "features/configs/config_entry.h"
#include "features/vpn/connect/action_context.h"
#include "features/vpn/connect/desktop/desktop_list.h"
#include "features/vpn/connect/desktop/desktop_list_state.h"
#include "features/vpn/connect/row_actions.h"

namespace harlix::inspect {

namespace {

// Goes to stderr, so stdout carries nothing but JSON lines.
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect desklist [--input pointer|touch|remote] [--width PX] [--language CODE] "
        "< OPS\n"
        "  JSON lines: {\"imported\": {\"configs\": [{\"id\", \"uri\", \"groupId\"}], \"groups\": [{\"id\", "
        "\"name\"}]}},\n"
        "  {\"subs\": [{\"id\", \"name\", \"uris\": [...]}]}, {\"fetch\": {\"group\", \"state\"}}, "
        "{\"tab\": \"free\"|\"subs\"|\"imported\"},\n"
        "  {\"search\": TEXT}, {\"sort\": true}, {\"chip\": ID}, {\"collapse\": KEY}, {\"click\": "
        "{\"section\", \"uri\", \"at\", \"ctrl\"}},\n"
        "  {\"menu\": {\"section\", \"uri\", \"point\"}}, {\"addmenu\": true}, {\"pick\": {\"key\"|\"n\", "
        "\"answers\"}},\n"
        "  {\"key\": {\"key\": SEQUENCE, \"focus\": {\"section\", \"uri\"}|\"search\"|null}}, {\"drop\": "
        "{\"group\", \"from\", \"to\"}}, {\"show\": true};\n"
        "  each answered by its events and {\"done\": i}\n");
    return 2;
}

std::string toStd(const QString& s) { return s.toStdString(); }

// Flushes after each line, so a process that drives this one through a pipe gets an answer before
// it has to send the next op.
void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Returns a null QString when j is not an object, the key is absent or the value is not a string.
// The contains check has to come before the lookup, since operator[] on a const Json does not
// allow a missing key.
QString str(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return QString();
    return QString::fromStdString(j[key].get<std::string>());
}

// Builds a row as it stands before any ping: the title comes from the URI's remark, there is no
// ping value and no ping is running.
PingedConfig rowOf(const QString& uri) {
    return {{ConfigEntry::remarkFromUri(uri), uri}, std::nullopt, false};
}

// An unknown name gives nullopt, which feed turns into a refusal and leaves the shown tab alone.
std::optional<DesktopTab> tabOf(const QString& name) {
    if (name == QStringLiteral("free")) return DesktopTab::free;
    if (name == QStringLiteral("subs")) return DesktopTab::subs;
    if (name == QStringLiteral("imported")) return DesktopTab::imported;
    return std::nullopt;
}

const char* tabName(DesktopTab t) {
    switch (t) {
        case DesktopTab::free:
            return "free";
        case DesktopTab::subs:
            return "subs";
        case DesktopTab::imported:
            return "imported";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can still warn when a new tab is added.
    return "";
}

// Writes for each kind of block just the fields listed in its case, so a reader has to look at
// "kind" first. Absent optionals, and an empty ended or proto, become JSON null and not an empty
// string. Both arms of those conditionals are wrapped in Json to give them a common type.
Json blockJson(const DesktopBlock& b) {
    using K = DesktopBlock::Kind;
    switch (b.kind) {
        case K::chips: {
            Json options = Json::array();
            for (const auto& [id, label] : b.options)
                options.push_back(Json::array({toStd(id), toStd(label)}));
            return {{"kind", "chips"}, {"options", options}, {"value", toStd(b.value)}};
        }
        case K::header: {
            Json actions = Json::array();
            for (const QString& a : b.actions) actions.push_back(toStd(a));
            return {{"kind", "header"},
                    {"key", toStd(b.key)},
                    {"title", toStd(b.title)},
                    {"count", b.count},
                    {"collapsed", b.collapsed},
                    {"pinned", b.pinned},
                    {"meter", b.meter ? Json(*b.meter) : Json(nullptr)},
                    {"meta", toStd(b.meta)},
                    {"ended", b.ended.isEmpty() ? Json(nullptr) : Json(toStd(b.ended))},
                    {"actions", actions}};
        }
        case K::note:
            return {{"kind", "note"}, {"text", toStd(b.text)}};
        case K::info:
            return {{"kind", "info"}, {"text", toStd(b.text)}};
        case K::noMatch:
            return {{"kind", "noMatch"}, {"text", toStd(b.text)}};
        case K::empty:
            // An empty block without a text of its own prints its key in the text field instead.
            return {{"kind", "empty"}, {"text", toStd(b.text.isEmpty() ? b.key : b.text)}};
        case K::row:
            return {{"kind", "row"},
                    {"key", toStd(b.key)},
                    {"section", toStd(b.section)},
                    {"uri", toStd(b.uri)},
                    {"title", toStd(b.title)},
                    {"host", toStd(b.host)},
                    {"proto", b.proto.isEmpty() ? Json(nullptr) : Json(toStd(b.proto))},
                    {"selected", b.selected},
                    {"connected", b.connected},
                    {"ticked", b.ticked},
                    {"drag", b.drag ? Json(*b.drag) : Json(nullptr)}};
        case K::placeholder:
            return {{"kind", "placeholder"}};
    }
    return nullptr;
}

// Holds the data that the list is planned from and the DesktopListState that plans it. An op
// either changes the data and calls replan, or calls the state directly; what the state then asks
// for through its hooks lands in events_ as a recorded call. A menu op leaves its entries behind
// for a later pick op. The hooks and inputs() hold pointers to this object, so it must stay where
// it was constructed.
class Driver {
public:
    // texts_locale_ is declared before texts_, so it copies the locale before the move empties the
    // parameter.
    Driver(ShellInput input, int width, QLocale locale)
        : input_(input),
          width_(width),
          texts_locale_(locale),
          texts_(std::move(locale)),
          state_(DesktopListState::Hooks{
              .inputs = [this](DesktopTab) { return inputs(); },
              .tap = [this](const DesktopBlock& b) { call("ConnectScreenState::_onConfigTap", b); },
              .activate = [this](const DesktopBlock& b) { call("ConnectScreenState::_activateRow", b); },
              .ctrlTap = [this](const DesktopBlock& b) { call("ConnectScreenState::_toggleSelected", b); },
              .remove = [this](const DesktopBlock& b) { call("RowActions::delete", b); },
              .heldBack = {},
          }) {
        state_.setPointer(input == ShellInput::pointer);
        // A tab is shown from the start, so ops that look up rows work before any tab op has
        // arrived.
        state_.show(DesktopTab::subs);
        ActionContext context;
        context.parts.runtime = [] { return VpnRuntime{}; };
        // The lambda keeps its own copy of the locale and so does not depend on the driver.
        const QLocale loc = texts_locale_;
        context.parts.strings = [loc] { return Strings(loc); };
        // The driver only calls list() on this object, to learn the entries of a row menu; a
        // chosen action is recorded by pick.
        rowActions_ = std::make_shared<RowActions>(std::make_shared<const ActionContext>(std::move(context)),
                                                   nullptr, nullptr);
    }

    // Runs one op, taken from the first member of the object; further members are ignored. Events
    // are gathered while the op runs and printed at the end, followed by the done line with the
    // op's index. A refused op prints its error and the same done line, so a reader can wait for
    // done in both cases.
    void feed(const Json& op, int index) {
        events_ = Json::array();
        if (!op.is_object() || op.empty()) {
            printLine({{"error", "not an op"}, {"done", index}});
            return;
        }
        const std::string name = op.begin().key();
        const Json& arg = op.begin().value();
        if (name == "imported") {
            // The op replaces the former imported lists and does not add to them. Each config is
            // stored twice in the same order: in imported_ with its id and group, and in configs_
            // as a plain row. Both have to be filled before replan, as inputs() hands out both.
            imported_ = ImportedState{};
            configs_.importedConfigs.clear();
            for (const Json& c : arg.value("configs", Json::array())) {
                CustomConfig cc;
                cc.id = str(c, "id");
                cc.uri = str(c, "uri");
                cc.groupId = str(c, "groupId");
                cc.remark = ConfigEntry::remarkFromUri(cc.uri);
                imported_.configs.push_back(cc);
                configs_.importedConfigs.push_back(rowOf(cc.uri));
            }
            for (const Json& g : arg.value("groups", Json::array()))
                imported_.groups.push_back({str(g, "id"), str(g, "name"), {}});
            state_.replan();
        } else if (name == "subs") {
            // Replaces all subscription groups. URIs that are not strings are skipped, and the
            // imported rows in configs_ stay as they are.
            configs_.groups.clear();
            for (const Json& s : arg) {
                ConfigGroup g;
                g.id = str(s, "id");
                g.name = str(s, "name");
                for (const Json& u : s.value("uris", Json::array()))
                    if (u.is_string())
                        g.configs.push_back(rowOf(QString::fromStdString(u.get<std::string>())));
                configs_.groups.push_back(g);
            }
            state_.replan();
        } else if (name == "fetch") {
            QString id = str(arg, "group");
            // The state is stored under the bare id, so "sub_abc" and "abc" both set the entry
            // "abc".
            if (id.startsWith(QStringLiteral("sub_"))) id = id.mid(4);
            fetch_.insert(id, str(arg, "state"));
            state_.replan();
        } else if (name == "tab") {
            // The argument may be a bare string or an object with the value under "tab"; search,
            // chip and collapse accept both forms in the same way.
            const auto tab =
                tabOf(arg.is_string() ? QString::fromStdString(arg.get<std::string>()) : str(arg, "tab"));
            if (!tab) return refuse("no such tab", index);
            state_.show(*tab);
        } else if (name == "search") {
            state_.setSearchText(arg.is_string() ? QString::fromStdString(arg.get<std::string>())
                                                 : str(arg, "text"));
        } else if (name == "sort") {
            // Each sort op flips the setting, whatever its argument says.
            state_.setSortByPing(!state_.sortByPing());
        } else if (name == "chip") {
            state_.setSubFilter(arg.is_string() ? QString::fromStdString(arg.get<std::string>())
                                                : str(arg, "group"));
        } else if (name == "collapse") {
            const QString key =
                arg.is_string() ? QString::fromStdString(arg.get<std::string>()) : str(arg, "key");
            // QSet::remove reports whether the key was there, so this toggles: the first op
            // collapses a section, the second opens it again.
            if (!collapsed_.remove(key)) collapsed_.insert(key);
            state_.replan();
        } else if (name == "click") {
            const QString key = rowKey(str(arg, "section"), str(arg, "uri"));
            if (key.isEmpty()) return refuse("no such row", index);
            // The default 0LL makes value() return a 64-bit integer, so a large "at" is not
            // narrowed to int on the way.
            state_.click(key, arg.value("at", 0LL), arg.value("ctrl", false));
        } else if (name == "key") {
            // value() returns a temporary here, which the const reference keeps alive to the end
            // of the branch. A missing or null focus leaves the focus where the previous op put
            // it.
            const Json& focus = arg.value("focus", Json(nullptr));
            if (focus.is_string() && focus.get<std::string>() == "search") {
                state_.focusSearch();
            } else if (focus.is_object()) {
                const QString key = rowKey(str(focus, "section"), str(focus, "uri"));
                if (key.isEmpty()) return refuse("no such row", index);
                state_.focusRow(key);
            }
            // The sequence is read in Qt's portable form, such as "Ctrl+F", so the result does not
            // depend on the platform or the language.
            const QKeySequence seq = QKeySequence::fromString(str(arg, "key"), QKeySequence::PortableText);
            if (seq.isEmpty()) return refuse("not a key", index);
            // Only the first chord of a sequence is used; "Ctrl+K, Ctrl+C" acts as Ctrl+K.
            const QKeyCombination combo = seq[0];
            const int k = int(combo.key());
            // Works out the text that the key press would type. Qt's codes for printable ASCII
            // keys equal the upper-case characters, so "A" has code 0x41 and gives "a", while
            // "Shift+A" gives "A". Keys outside 0x20 to 0x7e, such as F5 or the arrows, give an
            // empty text.
            const QString text = (k >= 0x20 && k < 0x7f && !(combo.keyboardModifiers() & Qt::ShiftModifier))
                                     ? QString(QChar(k)).toLower()
                                     : (k >= 0x20 && k < 0x7f ? QString(QChar(k)) : QString());
            // Calls made by the hooks during key() enter events_ first, so the output order is
            // calls, then taken or passed, then the focus that resulted.
            const bool taken = state_.key(k, combo.keyboardModifiers(), text);
            events_.push_back({{"key", taken ? "taken" : "passed"}});
            events_.push_back({{"focus", state_.searchFocused()        ? Json("search")
                                         : state_.focusKey().isEmpty() ? Json(nullptr)
                                                                       : Json(toStd(state_.focusKey()))}});
        } else if (name == "drop") {
            drop(arg);
        } else if (name == "menu") {
            menu(arg);
        } else if (name == "addmenu") {
            addMenu();
        } else if (name == "pick") {
            pick(arg);
        } else if (name == "show") {
            events_.push_back({{"view", view()}});
        } else {
            return refuse("unknown op", index);
        }
        for (const Json& e : events_) printLine(e);
        printLine({{"done", index}});
    }

private:
    // Prints directly and bypasses events_; whatever the op had gathered there is not shown, and
    // the next feed starts with an empty list.
    void refuse(const char* why, int index) {
        printLine({{"error", why}});
        printLine({{"done", index}});
    }

    // Gathers what the state plans from. The configs and the imported lists go in as pointers to
    // the driver's members, while the collapsed keys and fetch states are assigned as values, so a
    // change to those two reaches a plan through a new call of this hook.
    DesktopListInputs inputs() {
        DesktopListInputs in;
        in.configs = &configs_;
        in.imported = &imported_;
        in.collapsed = collapsed_;
        in.fetchStates = fetch_;
        in.groupByProtocol = true;
        in.showSubPage = input_ != ShellInput::remote;
        in.text = [this](const QString& key) { return texts_.tvT(key); };
        return in;
    }

    void call(const char* method, const DesktopBlock& b) {
        events_.push_back({{"call", method}, {"args", Json::array({toStd(b.section), toStd(b.uri)})}});
    }

    // Finds a row by section and URI among the blocks of the shown tab and returns its key. An
    // empty result means that the tab has no such row now, and callers refuse the op on it.
    QString rowKey(const QString& section, const QString& uri) {
        for (const DesktopBlock& b : state_.model(state_.shownTab()).blocks())
            if (b.kind == DesktopBlock::Kind::row && b.section == section && b.uri == uri) return b.key;
        return QString();
    }

    // A drop's indices are the group's own; the rows must be reorderable now.
    void drop(const Json& arg) {
        const QString group = str(arg, "group");
        const int from = arg.value("from", -1), to = arg.value("to", -1);
        const DesktopPlan& plan = state_.model(state_.shownTab()).blocks();
        // Turns the group's own indices into positions in the plan, which is what desktopDropMove
        // is given. If the group's rows stand at plan positions 2, 3 and 4 with drag values 0, 1
        // and 2, a drop from 0 to 2 becomes 2 to 4. Blocks without a drag value are passed over,
        // and an index that matches no row stays -1.
        int fromRow = -1, toRow = -1;
        for (size_t i = 0; i < plan.size(); ++i) {
            if (!plan[i].drag || plan[i].groupId != group) continue;
            if (*plan[i].drag == from) fromRow = int(i);
            if (*plan[i].drag == to) toRow = int(i);
        }
        const std::optional<DesktopMove> move = desktopDropMove(plan, fromRow, toRow);
        if (!move) {
            events_.push_back({{"refused", "no move"}});
            return;
        }
        // Two calls are recorded for one drop, in this order: the reordering within the group,
        // then the local order being applied.
        events_.push_back({{"call", "ImportedConfigsController::reorderInGroup"},
                           {"args", Json::array({toStd(move->groupId), move->from, move->to})}});
        events_.push_back({{"call", "ConfigsController::applyLocalOrder"}, {"args", Json::array()}});
    }

    // The row menu at the point with pointer input, else the action sheet; the entries wait for
    // a pick.
    void menu(const Json& arg) {
        const QString key = rowKey(str(arg, "section"), str(arg, "uri"));
        const DesktopListModel& m = state_.model(state_.shownTab());
        const int at = m.indexOf(key);
        if (at < 0) {
            events_.push_back({{"refused", "no such row"}});
            return;
        }
        const DesktopBlock& b = m.blocks()[size_t(at)];
        // "point" counts as true when absent, so with pointer input the menu is the normal case
        // and "point": false asks for the sheet.
        if (input_ != ShellInput::pointer || !arg.value("point", true)) {
            // The sheet offers no entries to pick, so those of an earlier row menu are dropped
            // here.
            pending_.clear();
            events_.push_back({{"sheet", "configActions"}});
            return;
        }
        const PingedConfig row{{b.title, b.uri}, b.ping, b.pinging};
        pending_.clear();
        // Kept as a copy, because b refers into the model, and ops between the menu and the pick
        // may have it planned again.
        pendingRow_ = b;
        Json entries = Json::array();
        for (const RowAction& a : rowActions_->list(row, RowPlace{b.section, b.free, b.imported})) {
            // Only the key and the danger flag are needed later; the label is just printed.
            pending_.push_back({a.key, a.danger});
            entries.push_back({{"key", toStd(a.key)}, {"label", toStd(a.label)}, {"danger", a.danger}});
        }
        // Marks the row menu as the open one, so the next pick looks for a "key" and not for an
        // "n".
        addPending_ = false;
        events_.push_back({{"menu", entries}});
    }

    void addMenu() {
        // Counts only groups of kind customSub; the number and the presence of imported groups are
        // passed on to desktopAddMenu with the shown tab.
        int subs = 0;
        for (const ConfigGroup& g : configs_.groups) subs += g.kind == GroupKind::customSub ? 1 : 0;
        Json entries = Json::array();
        addEntries_ = desktopAddMenu(state_.shownTab(), !imported_.groups.empty(), subs);
        for (const DesktopAddEntry& e : addEntries_)
            entries.push_back({{"n", e.n}, {"key", toStd(e.key)}, {"label", toStd(texts_.tvT(e.key))}});
        // The add menu is now the open one. The entries of an earlier row menu stay in pending_
        // but cannot be reached until this flag has been cleared.
        addPending_ = true;
        events_.push_back({{"menu", entries}});
    }

    // The chosen entry runs once the menu has closed: a danger entry asks first.
    void pick(const Json& arg) {
        // Without "answers" the list is empty, which counts below as a refusal of the dialog.
        const Json answers = arg.is_object() ? arg.value("answers", Json::array()) : Json::array();
        if (addPending_) {
            // Cleared before the argument is checked, so a pick closes the add menu even when it
            // names no entry.
            addPending_ = false;
            if (!arg.is_object() || !arg.contains("n") || !arg["n"].is_number_integer()) return;
            const int n = arg["n"].get<int>();
            // Indexed by an entry's n: a pick of 2 records createGroup, provided that the menu
            // offered an entry with that number. The loop below makes sure of that, and an n that
            // was not offered records nothing.
            const char* calls[] = {"DesktopList::_smartPaste", "ConnectScreenState::_openAddSheet",
                                   "ImportedConfigsController::createGroup",
                                   "ConnectScreenState::_manageGroupsSheet",
                                   "ConnectScreenState::_sortSubsSheet"};
            for (const DesktopAddEntry& e : addEntries_)
                if (e.n == n) events_.push_back({{"call", calls[n]}, {"args", Json::array()}});
            return;
        }
        const QString key = str(arg, "key");
        const auto chosen =
            std::find_if(pending_.begin(), pending_.end(), [&](const auto& e) { return e.first == key; });
        // Both facts are read from the iterator before pending_.clear() makes it invalid. Clearing
        // comes before the early returns, so a row menu can be used for one pick only, even if the
        // key was wrong or the dialog was declined.
        const bool had = chosen != pending_.end();
        const bool danger = had && chosen->second;
        pending_.clear();
        if (!had) return;
        if (danger) {
            // Only a first answer of JSON true confirms; false, a string or a number all decline.
            // The dialog is recorded either way, together with the answer that was used.
            const bool yes =
                answers.is_array() && !answers.empty() && answers[0].is_boolean() && answers[0].get<bool>();
            events_.push_back({{"dialog",
                                {{"kind", "confirm"},
                                 {"body", toStd(texts_.tvT(QStringLiteral("deleteOneConfigBody")))},
                                 {"confirmLabel", toStd(texts_.tvT(QStringLiteral("delete")))},
                                 {"answer", yes}}}});
            if (!yes) return;
        }
        // The method name is built from the key, so a key "delete" is recorded as
        // RowActions::delete, the same name that the remove hook uses.
        call(("RowActions::" + key.toStdString()).c_str(), pendingRow_);
    }

    Json view() {
        // The widest content for each kind of input; what is left of the width is split evenly
        // into the two side gaps. With the default width of 1100, pointer gives (1100 - 980) / 2 =
        // 60, touch 40 and remote 20. A narrower window gives 0 and not a negative gap.
        const int maxContent = input_ == ShellInput::pointer ? 980
                               : input_ == ShellInput::touch ? 1020
                                                             : 1060;
        Json blocks = Json::array();
        for (const DesktopBlock& b : state_.model(state_.shownTab()).blocks()) blocks.push_back(blockJson(b));
        Json tabs = Json::array();
        for (const char* k : {"tabFreeOnes", "tabUserSubs", "tabUserConfigs"})
            tabs.push_back(toStd(texts_.tvT(QString::fromLatin1(k))));
        // The tooltip names what a press would do next, so it is chosen against the current
        // setting.
        const bool sort = state_.sortByPing();
        return {{"tab", tabName(state_.shownTab())},
                {"tabs", tabs},
                {"sideGap", std::max(0.0, (width_ - maxContent) / 2.0)},
                {"sort",
                 {{"on", sort},
                  {"tooltip", toStd(texts_.tvT(sort ? QStringLiteral("shellSortOff")
                                                    : QStringLiteral("shellSortPing")))}}},
                {"focus", state_.searchFocused()        ? Json("search")
                          : state_.focusKey().isEmpty() ? Json(nullptr)
                                                        : Json(toStd(state_.focusKey()))},
                {"search", toStd(state_.searchText())},
                {"blocks", blocks}};
    }

    ShellInput input_;
    int width_;
    QLocale texts_locale_;
    TvStrings texts_;
    std::shared_ptr<RowActions> rowActions_;
    std::vector<std::pair<QString, bool>> pending_;  // the open row menu: key, danger
    DesktopBlock pendingRow_;
    std::vector<DesktopAddEntry> addEntries_;
    // Tells pick which of the two menus is open: true for the add menu, false for a row menu or
    // none.
    bool addPending_ = false;
    ConfigsState configs_;
    ImportedState imported_;
    QSet<QString> collapsed_;
    QHash<QString, QString> fetch_;
    Json events_ = Json::array();
    // Declared last on purpose of order: its hooks reach into the members above, which are
    // therefore constructed before it and destroyed after it.
    DesktopListState state_;
};

}  // namespace

int desklistCommand(int argc, char** argv) {
    ShellInput input = ShellInput::pointer;
    int width = 1100;
    QString language = QStringLiteral("en");
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last argument standing alone gives the usage text, even
        // if its name is known.
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--input") {
            if (v == "pointer")
                input = ShellInput::pointer;
            else if (v == "touch")
                input = ShellInput::touch;
            else if (v == "remote")
                input = ShellInput::remote;
            else
                return usage();
        } else if (a == "--width") {
            width = std::atoi(v.c_str());
        } else if (a == "--language") {
            language = QString::fromStdString(v);
        } else {
            return usage();
        }
    }
    // QCoreApplication keeps a reference to argc and the argv pointers, so these locals are
    // declared before app and outlive it. The name is a writable array because argv is not const.
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    Driver driver(input, width, QLocale(language));
    std::string text;
    int index = 0;
    while (std::getline(std::cin, text)) {
        // An empty line is skipped without using up an index: an op, an empty line and another op
        // are answered with done 0 and done 1. A line that is not JSON does take an index.
        if (text.empty()) continue;
        const std::optional<Json> doc = parseJson(QString::fromStdString(text));
        if (!doc)
            printLine({{"error", "not JSON"}, {"done", index}});
        else
            driver.feed(*doc, index);
        ++index;
    }
    return 0;
}

}  // namespace harlix::inspect
