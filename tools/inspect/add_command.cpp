// harlix-inspect add: the add sheet and the desktop intake on the environment's stores, each step
// taken as the user would, then what the sheet shows.
#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "data/models/json.h"
#include "features/configs/configs_controller.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/configs/subscriptions_controller.h"
#include "features/connect/connect_gate.h"
#include "features/connect/dashboard_requests.h"
#include "features/connect/idle_connect_gate.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/add/add_sheet_state.h"
#include "features/vpn/add/desktop_intake.h"
#include "features/vpn/add/desktop_list_keys.h"
#include "features/vpn/add/system_clipboard.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "tools/inspect/add_verdict_json.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/run_end.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix::inspect {
namespace {

// Returns 2 so a caller can print the help and end with the exit code in one statement. A step
// that is not on screen also ends with 2, so only the text on stderr tells the two apart.
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect add [--language L] [--clipboard TEXT | --clipboard-image FILE] SUB...\n"
        "  sheet [--dialog] [--group ID] [--manual] [--prefill T] STEP...\n"
        "    STEP: --type T | --clear | --sub-name T | --group-name T | --group on|off | --add |\n"
        "          --enter | --paste | --qr-file PATH | --manual | --back | --set F=T | --pill N=V |\n"
        "          --save | --refresh-it | --name-answer T | --creds save|cancel\n"
        "  open [--desktop] [--chrome pointer|touch|remote] [--group ID] [--manual] [--prefill T]\n"
        "       [--request] STEP...\n"
        "  drop [--text T] [PATH|URL]... | paste\n");
    return 2;
}

// Keeps a missing value apart from an empty one in the output: nullopt becomes null, an empty
// string stays "".
Json textOrNull(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }
Json keyText(const QString& key, const QString& text) {
    return Json{{"key", toStd(key)}, {"text", toStd(text)}};
}

// Runs the event loop until the condition holds or the time is up. Events are processed before the
// first check, so work queued just before the call gets a turn even when the condition is already
// true. Running out of time is not reported, so a caller that cares must look at the state itself.
// A condition that stays false turns this into a plain wait: spin([] { return false; }, 20) serves
// events for about 20 ms.
void spin(const std::function<bool()>& until, int maxMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!until() && clock.elapsed() < maxMs);
}

// Answers as the steps say and keeps what was asked.
class StepPresenter final : public AddPresenter {
public:
    // Answers at once from the queue and never waits for input. With the queue empty the answer is
    // nullopt, the same as a prompt left without a name. The prompt is recorded either way, so the
    // output shows how often the sheet asked.
    QCoro::Task<std::optional<QString>> promptName(QString initial) override {
        std::optional<QString> answer = nameAnswers.empty() ? std::nullopt : nameAnswers.front();
        if (!nameAnswers.empty()) nameAnswers.pop_front();
        prompts.push_back(
            Json{{"key", "nameConfig"}, {"initial", toStd(initial)}, {"selected", toStd(initial)}});
        co_return answer;
    }
    // Only records the link and completes at once, which is why the --creds step has nothing left
    // to do later.
    QCoro::Task<void> askCredentials(QString link) override {
        credentials.push_back(toStd(link));
        co_return;
    }
    void snack(QString key, QString text) override { snacks.push_back(keyText(key, text)); }
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return picked; }

    std::deque<std::optional<QString>> nameAnswers;
    // Set by the --qr-file step just before it starts the image import, since pickImageFile hands
    // back whatever is here at that moment.
    std::optional<QString> picked;
    Json prompts = Json::array();
    Json credentials = Json::array();
    Json snacks = Json::array();
};

// Splits the rows by kind. Text fields keep their order in an array, while pills become an object
// from row name to the selected value, so a row with nothing selected has no entry at all.
Json formJson(AdvancedConfigFormState& form) {
    Json fields = Json::array();
    Json pills = Json::object();
    for (const AdvancedConfigFormState::Row& r : form.rows()) {
        if (r.kind == AdvancedConfigFormState::RowKind::field)
            fields.push_back({{"name", toStd(r.name)}, {"text", toStd(r.text)}, {"error", toStd(r.error)}});
        if (r.kind == AdvancedConfigFormState::RowKind::pills)
            for (const auto& p : r.pills)
                if (p.selected) pills[toStd(r.name)] = toStd(p.value);
    }
    return Json{{"kind", toStd(form.kindName())},
                {"pills", pills},
                {"fields", fields},
                {"formError", toStd(form.formError())}};
}

// A snapshot of what the sheet shows now. Once the sheet is closed or unmounted its own state is
// not read any more: only the closed mark and what the presenter recorded are printed, so a reader
// of the output must not expect the other keys there.
Json sheetJson(AddSheetState& sheet, StepPresenter& presenter) {
    if (sheet.closed() || !sheet.mounted())
        return Json{{"closed", true},
                    {"prompts", presenter.prompts},
                    {"credentials", presenter.credentials},
                    {"snacks", presenter.snacks}};
    Json out = Json::object();
    out["face"] = sheet.asDialog() ? "dialog" : "sheet";
    out["manual"] = sheet.manual();
    out["input"] = toStd(sheet.input());
    out["fromClipboard"] = sheet.fromClipboard();
    out["verdict"] = verdictJson(sheet.detected());
    out["line"] =
        sheet.verdictKey().isEmpty() ? Json(nullptr) : keyText(sheet.verdictKey(), sheet.verdictText());
    out["notes"] = textsJson(sheet.noteKeys());
    // Here and below, null means that the control is not shown, while an empty string means that
    // it is shown and empty.
    out["subName"] = sheet.showsSubName() ? Json(toStd(sheet.subName())) : Json(nullptr);
    out["groupSwitch"] = sheet.groupable()
                             ? Json{{"on", sheet.saveAsGroup()}, {"hint", toStd(sheet.groupHint())}}
                             : Json(nullptr);
    // The name field depends on two things, a groupable input and the switch being on, the same
    // pair that the --group-name step checks before it types.
    out["groupName"] =
        sheet.groupable() && sheet.saveAsGroup() ? Json(toStd(sheet.groupName())) : Json(nullptr);
    // The preview belongs to the dialog face alone. An unfilled dialog still prints every preview
    // key, with nulls and the first note as its text; value(0) gives an empty string when there
    // are no notes, where indexing would be out of range.
    if (sheet.asDialog()) {
        const AddPreview p = sheet.preview();
        out["preview"] =
            sheet.filled()
                ? Json{{"kind", toStd(addKindName(p.kind))}, {"headline", toStd(p.headline)},
                       {"detailText", toStd(p.detailText)},  {"duplicateOf", textOrNull(p.duplicateOf)},
                       {"text", toStd(sheet.previewText())}, {"notes", textsJson(sheet.previewNoteKeys())}}
                : Json{{"kind", nullptr},
                       {"headline", nullptr},
                       {"detailText", nullptr},
                       {"duplicateOf", nullptr},
                       {"text", toStd(sheet.previewNoteTexts().value(0))},
                       {"notes", textsJson(sheet.previewNoteKeys())}};
    } else {
        out["preview"] = nullptr;
    }
    out["canAdd"] = sheet.canAdd();
    out["message"] = sheet.msgKey() ? keyText(*sheet.msgKey(), sheet.messageText()) : Json(nullptr);
    out["closed"] = false;
    out["prompts"] = presenter.prompts;
    out["credentials"] = presenter.credentials;
    out["snacks"] = presenter.snacks;
    out["manualForm"] = sheet.form() ? formJson(*sheet.form()) : Json(nullptr);
    return out;
}

// What the leading options set up for a subcommand. The clipboard stays null when addCommand takes
// its branch for drop, keys and remote, and none of those three is handed an Env.
struct Env {
    QLocale locale{QLocale::English};
    std::shared_ptr<AddClipboard> clipboard;
};

// The environment's stores, loaded.
struct Stores {
    std::shared_ptr<ConfigsController> lists;
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SubscriptionsController> subs;
};

// Blocks until everything the sheet reads has loaded. Settings are waited for before the lists
// controller is first requested, and that controller has started before the imported configs and
// subscriptions are requested. Keep the waits: without them a sheet could open on lists that are
// still loading, and its output would depend on timing.
Stores loadStores(ProviderContainer& container) {
    QCoro::waitFor(container.get(settingsProvider)->loaded());
    Stores s;
    s.lists = container.get(configsControllerProvider);
    QCoro::waitFor(s.lists->started());
    s.imported = container.get(importedConfigsProvider);
    s.subs = container.get(subscriptionsProvider);
    QCoro::waitFor(s.imported->ready());
    QCoro::waitFor(s.subs->ready());
    return s;
}

// Wires the sheet to the real controllers but to a scripted presenter. The callbacks hold the
// lists controller by shared pointer, so it lives as long as they do. The refreshes vector is held
// by reference instead, so the caller must keep it alive for longer than the sheet.
AddSheetParts sheetParts(const Stores& stores, const Env& env, std::shared_ptr<StepPresenter> presenter,
                         std::vector<QCoro::Task<bool>>& refreshes) {
    AddSheetParts parts;
    parts.imported = stores.imported;
    parts.subscriptions = stores.subs;
    std::shared_ptr<ConfigsController> lists = stores.lists;
    parts.addSubscriptionLive = [lists](QString name, QString url, bool adopt, std::function<void()> listed) {
        return lists->addSubscriptionLive(name, url, adopt, listed);
    };
    // The sheet does not wait for the refresh. The task is parked here so that the command can
    // wait for it before it prints the result.
    parts.refreshGroup = [lists, &refreshes](QString id) { refreshes.push_back(lists->refreshGroup(id)); };
    parts.strings = [locale = env.locale] { return Strings(locale); };
    parts.clipboard = env.clipboard;
    parts.presenter = std::move(presenter);
    return parts;
}

// Every --name-answer among the steps is a prompt's answer, in order.
void takeNameAnswers(StepPresenter& presenter, int argc, char** argv) {
    // Runs before the first step because a prompt opens while the step that caused it is still
    // settling. In "--add --name-answer Home" the sheet may ask during --add, before takeSteps
    // reaches the answer, so Home must already be queued.
    for (int j = 0; j + 1 < argc; ++j)
        if (std::strcmp(argv[j], "--name-answer") == 0)
            presenter.nameAnswers.push_back(QString::fromUtf8(argv[j + 1]));
}

// Until the sheet's last step has ended, downloads included.
void settleSheet(ProviderContainer& container, AddSheetState& sheet) {
    // Idle means three things at once: no step running, no detection running and no subscription
    // fetch listed in the container. The fetch status is checked separately because a download is
    // tracked there and not on the sheet. The wait is bounded by the default limit of spin, so
    // returning does not prove that the sheet is idle.
    spin([&] {
        const bool fetching = !container.get(subFetchStatusProvider).isEmpty();
        return !sheet.busy() && !sheet.detecting() && !fetching;
    });
    // One more pass delivers events that were posted while the last condition turned true.
    QCoreApplication::processEvents();
}

// Takes the steps as the user; 0 when all were taken, 2 for a step not on screen, else usage.
int takeSteps(ProviderContainer& container, AddSheetState& sheet, StepPresenter& presenter, int argc,
              char** argv) {
    // Each step first checks that its control would be on screen in the current state, then acts,
    // then settles, so the next step sees the finished result. The first step that cannot be taken
    // ends the run, and later ones are not tried. An option that needs a value but comes last
    // matches no branch and ends in usage().
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has = i + 1 < argc;
        const QString next = has ? QString::fromUtf8(argv[i + 1]) : QString();
        // Read afresh for every step, because --manual and --back switch the face between steps.
        const bool manual = sheet.manual();
        auto notShown = [&] {
            std::fprintf(stderr, "add sheet: %s is not on screen\n", a.c_str());
            return 2;
        };
        // Comes before the step is looked at, so once the sheet has closed even a step that does
        // nothing, such as --name-answer, is refused.
        if (sheet.closed()) return notShown();
        if (a == "--name-answer" && has) {
            // The answer was queued by takeNameAnswers; here only its value is skipped, so that it
            // is not taken for a step.
            ++i;
        } else if (a == "--creds" && has) {
            ++i;  // the sheet shown here closes either way
        } else if (a == "--type" && has) {
            if (manual) return notShown();
            sheet.setInput(next);
            ++i;
        } else if (a == "--clear") {
            if (manual) return notShown();
            sheet.clear();
        } else if (a == "--sub-name" && has) {
            if (manual || !sheet.showsSubName()) return notShown();
            sheet.setSubName(next);
            ++i;
        } else if (a == "--group-name" && has) {
            if (manual || !sheet.groupable() || !sheet.saveAsGroup()) return notShown();
            sheet.setGroupName(next);
            ++i;
        } else if (a == "--group" && has) {
            if (manual || !sheet.groupable()) return notShown();
            // Exactly "on" turns the switch on; any other value turns it off.
            sheet.setSaveAsGroup(next == QLatin1String("on"));
            ++i;
        } else if (a == "--add") {
            if (manual) return notShown();
            // A button that is visible but disabled may be pressed without effect: the step counts
            // as taken and the run goes on. The busy checks in the steps below work the same way,
            // unlike notShown, which ends the run.
            if (sheet.canAdd()) sheet.submit();
        } else if (a == "--enter") {
            if (manual || !sheet.asDialog()) return notShown();
            sheet.enter();
        } else if (a == "--paste") {
            if (manual || !sheet.asDialog()) return notShown();
            if (!sheet.busy()) sheet.pasteInto();
        } else if (a == "--qr-file" && has) {
            if (manual || !sheet.asDialog()) return notShown();
            // An empty path stands for leaving the file picker without a choice. The pick must be
            // stored before qrFromImage starts, because the picker is answered from this field.
            presenter.picked = next.isEmpty() ? std::nullopt : std::optional<QString>(next);
            if (!sheet.busy()) sheet.qrFromImage();
            ++i;
        } else if (a == "--manual") {
            if (manual) return notShown();
            if (!sheet.busy()) sheet.setManual(true);
        } else if (a == "--back") {
            if (!manual) return notShown();
            sheet.setManual(false);
        } else if ((a == "--set" || a == "--pill") && has) {
            if (!manual || !sheet.form()) return notShown();
            // Splits at the first equals sign, so a value may contain more of them: "path=/a?b=c"
            // gives the name "path" and the value "/a?b=c". With no sign (-1) or an empty name (0)
            // the argument is malformed, which is a usage error and not a missing control.
            const qsizetype eq = next.indexOf(QLatin1Char('='));
            if (eq <= 0) return usage();
            const QString name = next.left(eq);
            const QString value = next.mid(eq + 1);
            const bool done =
                a == "--set" ? sheet.form()->setText(name, value) : sheet.form()->pick(name, value);
            // The form itself says whether it took the change; a refusal is reported like any
            // other control that is not on screen.
            if (!done) return notShown();
            ++i;
        } else if (a == "--save") {
            if (!manual) return notShown();
            if (!sheet.busy()) sheet.saveManual();
        } else if (a == "--refresh-it") {
            // offersRefresh is the condition for the control being there, so refreshIt is never
            // called without it.
            if (manual || !sheet.offersRefresh()) return notShown();
            sheet.refreshIt();
        } else {
            return usage();
        }
        settleSheet(container, sheet);
    }
    return 0;
}

// Opens the sheet directly on the stores, without a connect screen around it. Options are read up
// to the first word that is not one, and the rest are steps. This matters for names that exist in
// both roles: in "--group g1 --type x --group on" the first --group gives the group id g1, --type
// ends the options, and the second --group is the step that turns the switch on.
int sheetCommand(Env& env, int argc, char** argv) {
    AddSheetOptions options;
    int i = 0;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dialog") {
            options.asDialog = true;
        } else if (a == "--group" && i + 1 < argc) {
            options.groupId = QString::fromUtf8(argv[++i]);
        } else if (a == "--manual") {
            options.manual = true;
        } else if (a == "--prefill" && i + 1 < argc) {
            options.prefill = QString::fromUtf8(argv[++i]);
        } else {
            break;
        }
    }
    auto presenter = std::make_shared<StepPresenter>();
    takeNameAnswers(*presenter, argc - i, argv + i);
    ProviderContainer container;
    Stores stores = loadStores(container);
    // Declared before the sheet because the sheet's refresh callback writes into it; locals are
    // destroyed in reverse order, so the sheet goes first.
    std::vector<QCoro::Task<bool>> refreshes;
    auto sheet = std::make_unique<AddSheetState>(sheetParts(stores, env, presenter, refreshes), options);
    sheet->start();
    // Gives the work queued by start() a moment to begin. Settling at once could find the sheet
    // idle only because nothing had started yet.
    spin([] { return false; }, 20);
    settleSheet(container, *sheet);
    // A failed step ends the command before any JSON is printed, so stdout stays empty and the
    // reason is on stderr.
    if (const int failed = takeSteps(container, *sheet, *presenter, argc - i, argv + i)) return failed;
    // The refreshes were started without being waited for. Their effect has to be in before the
    // snapshot, and the sheet settles once more after them.
    for (auto& r : refreshes) QCoro::waitFor(std::move(r));
    settleSheet(container, *sheet);
    std::printf("%s\n", dumpJson(sheetJson(*sheet, *presenter)).toUtf8().constData());
    // The sheet goes before the lists and the store are ended, since it still holds the
    // controllers and callbacks that use them.
    sheet.reset();
    endListsAndStore(container);
    return 0;
}

// A tunnel state that stays at its default value, so the connect screen has a runtime to read and
// to listen to although no tunnel runs.
class StillTunnel final : public Notifier<VpnRuntime> {
public:
    StillTunnel() : Notifier<VpnRuntime>(VpnRuntime{}) {}
};

// What the opened sheet saw and did, for the screen's follow-up.
struct OpenRun {
    // These pointers are borrowed from the locals of openCommand, and callbacks hold the address
    // of this struct too, so it must stay in place until the screen is gone.
    ProviderContainer* container = nullptr;
    const Stores* stores = nullptr;
    const Env* env = nullptr;
    std::shared_ptr<StepPresenter> presenter = std::make_shared<StepPresenter>();
    int argc = 0;
    char** argv = nullptr;
    // Empty until the screen asks for a sheet, which lets the output tell "never opened" from
    // "opened with these values".
    std::optional<AddSheetRequest> request;
    Json sheet = nullptr;
    int failed = 0;
    std::vector<QCoro::Task<bool>> refreshes;
    // Nullopt means that the screen did not ask for a ping; an empty list means that it asked with
    // no ids.
    std::optional<QStringList> pinged;
    bool softRefresh = false;
    // Not owned, and null until openCommand has built the screen; the queued read in showForSteps
    // checks for that.
    ConnectScreenState* screen = nullptr;
    bool shown = false;     // the sheet's steps have ended
    bool finished = false;  // and the screen's follow-up too
    std::optional<QString> subPage;
};

// The sheet as the screen opened it: shown, the steps taken, then dismissed if it is still open.
QCoro::Task<void> showForSteps(OpenRun* run, AddSheetRequest request) {
    // There is no co_await in this coroutine. It takes all the steps in nested event loops and
    // returns to the screen when the sheet has been dismissed, so the screen sees one call that
    // lasts as long as the sheet is open.
    run->request = request;
    auto sheet =
        std::make_unique<AddSheetState>(sheetParts(*run->stores, *run->env, run->presenter, run->refreshes),
                                        AddSheetOptions{.manual = request.manual,
                                                        .groupId = request.groupId,
                                                        .asDialog = request.asDialog,
                                                        .prefill = request.prefill});
    sheet->start();
    spin([] { return false; }, 20);
    settleSheet(*run->container, *sheet);
    // A failure is only noted here. The sheet is still captured and dismissed and the finished
    // mark still set, otherwise openCommand would wait for its full time limit before it could
    // return the code.
    run->failed = takeSteps(*run->container, *sheet, *run->presenter, run->argc, run->argv);
    for (auto& r : run->refreshes) QCoro::waitFor(std::move(r));
    run->refreshes.clear();
    settleSheet(*run->container, *sheet);
    // The snapshot is taken before dispose(), because afterwards the sheet would be reported as
    // closed whatever the steps had left on it.
    run->sheet = sheetJson(*sheet, *run->presenter);
    sheet->dispose();
    run->shown = true;
    // The screen's follow-up runs as soon as this returns; its next rebuild opens the page and
    // clears it, so the page is read in a call queued before that rebuild.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [run] {
            if (run->screen) run->subPage = run->screen->pendingSubPage();
            run->finished = true;
        },
        Qt::QueuedConnection);
    co_return;
}

// A coroutine of its own, so that the arguments live in its frame for as long as the opening
// takes. The screen is a plain pointer and has to outlive it.
QCoro::Task<void> open(ConnectScreenState* screen, std::optional<QString> groupId, bool manual,
                       std::optional<QString> prefill, bool pointer) {
    auto opening = screen->_openAddSheet(groupId, manual, prefill, pointer);
    co_await opening;
}

int openCommand(Env& env, int argc, char** argv) {
    bool desktop = false;
    bool pointer = true;
    bool viaRequest = false;
    bool manual = false;
    std::optional<QString> groupId;
    std::optional<QString> prefill;
    int i = 0;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--desktop") {
            desktop = true;
        } else if (a == "--chrome" && i + 1 < argc) {
            // Only "pointer" sets the flag; touch and remote both clear it and so behave alike
            // here.
            pointer = std::strcmp(argv[++i], "pointer") == 0;
        } else if (a == "--group" && i + 1 < argc) {
            groupId = QString::fromUtf8(argv[++i]);
        } else if (a == "--manual") {
            manual = true;
        } else if (a == "--prefill" && i + 1 < argc) {
            prefill = QString::fromUtf8(argv[++i]);
        } else if (a == "--request") {
            viaRequest = true;
        } else {
            break;
        }
    }
    ProviderContainer container;
    Stores stores = loadStores(container);
    OpenRun run;
    run.container = &container;
    run.stores = &stores;
    run.env = &env;
    run.argc = argc - i;
    run.argv = argv + i;
    takeNameAnswers(*run.presenter, run.argc, run.argv);

    ConnectScreenParts p;
    p.container = &container;
    p.settings = container.get(settingsProvider);
    std::shared_ptr<ConfigsController> lists = stores.lists;
    // Returns the current state at each call, while configsChanges tells the screen when to read
    // it again.
    p.configs = [lists] { return *lists->state(); };
    p.configsChanges = lists;
    auto tunnel = std::make_shared<StillTunnel>();
    p.runtime = [tunnel] { return *tunnel->state(); };
    p.runtimeChanges = tunnel;
    p.gate = std::make_shared<IdleGate>();
    p.liveMembers = [] { return std::vector<ConfigEntry>{}; };
    p.urltestNow = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    p.appShown = [] { return true; };
    p.strings = [locale = env.locale] { return Strings(locale); };
    p.softRefresh = [&run] { run.softRefresh = true; };
    std::shared_ptr<SubscriptionsController> subs = stores.subs;
    std::shared_ptr<ImportedConfigsController> imported = stores.imported;
    p.addSheet.show = [&run](AddSheetRequest request) { return showForSteps(&run, std::move(request)); };
    // The id list, the count of imported configs and the live-added ids are read when the screen
    // calls, so it can compare the lists before and after the sheet.
    p.addSheet.subscriptionIds = [subs] {
        QStringList ids;
        for (const Subscription& s : *subs->state()) ids.append(s.id);
        return ids;
    };
    p.addSheet.importedCount = [imported] { return int(imported->state()->configs.size()); };
    p.addSheet.liveAddedSubIds = [lists] { return lists->liveAddedSubIds(); };
    p.addSheet.pingNewSubs = [&run](QSet<QString> ids) -> QCoro::Task<void> {
        // A set has no fixed order, so the ids are sorted to keep the printed list the same from
        // run to run.
        QStringList sorted(ids.begin(), ids.end());
        sorted.sort();
        run.pinged = sorted;
        co_return;
    };
    auto screen = std::make_unique<ConnectScreenState>(std::move(p), desktop);
    run.screen = screen.get();
    screen->start();
    // Lets the work queued by start() run first, so that the tabs and the flag noted next form the
    // state just before the sheet opens.
    spin([] { return false; }, 50);
    const ConnectScreenState::Tab tabBefore = screen->currentTab();
    const NavTab navBefore = container.get(dashboardTabProvider);
    // Drops a refresh that the start of the screen may have asked for; only what comes after this
    // point counts for the output.
    run.softRefresh = false;
    // Holds the task outside the branch, so it is still there while the loop below runs. With
    // --request there is no task: the flag is set in the container and the screen has to notice
    // it, and the group, manual and prefill options are not passed on.
    std::optional<QCoro::Task<void>> opening;
    if (viaRequest)
        container.set(openAddSheetOnHomeProvider, true);
    else
        opening.emplace(open(screen.get(), groupId, manual, prefill, pointer));
    // Two waits are needed. The finished mark is set by a queued call right after the sheet
    // returns, and the extra 50 ms give the screen's rebuild time to move the tab before it is
    // compared below.
    spin([&] { return run.finished; });
    spin([] { return false; }, 50);
    if (run.failed) return run.failed;

    Json out = Json::object();
    out["face"] = run.request ? Json(run.request->asDialog ? "dialog" : "sheet") : Json(nullptr);
    out["given"] = run.request ? Json{{"groupId", textOrNull(run.request->groupId)},
                                      {"manual", run.request->manual},
                                      {"prefill", textOrNull(run.request->prefill)}}
                               : Json(nullptr);
    out["sheet"] = run.sheet;
    // Read after the run, so it shows whether the request flag is still set once the screen has
    // dealt with it.
    out["request"] = viaRequest ? Json(container.get(openAddSheetOnHomeProvider)) : Json(nullptr);
    // The two layouts keep their tab in different places: the desktop screen has its own, the
    // other one uses the dashboard tab in the container. A jump is reported only when the tab
    // differs from the one noted before the opening.
    if (desktop)
        out["jump"] = screen->currentTab() != tabBefore
                          ? Json(toStd(ConnectScreenState::tabName(screen->currentTab())))
                          : Json(nullptr);
    else
        out["jump"] = container.get(dashboardTabProvider) != navBefore
                          ? Json(toStd(navTabName(container.get(dashboardTabProvider))))
                          : Json(nullptr);
    out["subPage"] = textOrNull(run.subPage);
    out["pingNewSubs"] = run.pinged ? textsJson(*run.pinged) : Json(nullptr);
    out["softRefresh"] = run.softRefresh;
    std::printf("%s\n", dumpJson(out).toUtf8().constData());
    screen->dispose();
    screen.reset();
    endListsAndStore(container);
    return 0;
}

// `unreadable`: no text came and a file could not be read.
Json readResult(const QStringList& read, const QString& text, bool unreadable = false) {
    // Drop and paste share this last step: usable text becomes the prefill for the sheet,
    // otherwise a toast explains why not. An unreadable file takes precedence over unusable text,
    // so the two messages never appear together. Both texts are in English whatever --language
    // says.
    const bool usable = usableForAdd(text);
    const Strings strings{QLocale(QLocale::English)};
    const TvStrings shell(QLocale(QLocale::English));
    Json toast = nullptr;
    if (unreadable)
        toast = keyText(QStringLiteral("fileReadFailed"), strings.t(QStringLiteral("fileReadFailed")));
    else if (!usable)
        toast = keyText(QStringLiteral("shellPasteNothing"), shell.tvT(QStringLiteral("shellPasteNothing")));
    return Json{{"read", textsJson(read)},
                {"text", toStd(text)},
                {"prefill", usable && !unreadable ? Json(toStd(text)) : Json(nullptr)},
                {"toast", toast}};
}

int dropCommand(int argc, char** argv) {
    QString text;
    QList<QUrl> urls;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--text" && i + 1 < argc) {
            text = QString::fromUtf8(argv[++i]);
        } else {
            const QString item = QString::fromUtf8(argv[i]);
            // Only an item containing "://" is parsed as a URL. "/tmp/a.conf" goes through
            // fromLocalFile, which also keeps characters such as # or % as part of the file name.
            urls.append(item.contains(QStringLiteral("://")) ? QUrl(item) : QUrl::fromLocalFile(item));
        }
    }
    const DropInput in = dropInputOf(urls, text);
    QStringList read;
    QString found = in.text;
    bool unreadable = false;
    for (const QString& f : in.files) {
        // Text that came with the drop wins, and then no file is read. Otherwise the files are
        // tried in order until one yields text, and "read" lists just those that were tried.
        if (!found.isEmpty()) break;
        read.append(f);
        const std::optional<QString> got = QCoro::waitFor(readFileOrWhy(f));
        // Remembers a failure across files, but it is passed on only if nothing was found. With a
        // first file that fails and a second that has text, the flag is true and found is filled,
        // so the result is the text and no read error.
        unreadable = unreadable || !got;
        found = got.value_or(QString());
    }
    std::printf("%s\n",
                dumpJson(readResult(read, found, unreadable && found.isEmpty())).toUtf8().constData());
    return 0;
}

int pasteCommand(Env& env) {
    const QString text = QCoro::waitFor(readPasteForAdd(*env.clipboard));
    std::printf("%s\n", dumpJson(readResult({}, text)).toUtf8().constData());
    return 0;
}

// A key as QKeySequence writes it: the key and its modifiers.
std::optional<std::pair<int, Qt::KeyboardModifiers>> keyNamed(const QString& text) {
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Text that names no key is refused. Of a sequence with several combinations only the first
    // counts: "Ctrl+V, Ctrl+C" gives V with the Control modifier.
    if (seq.isEmpty()) return std::nullopt;
    const QKeyCombination k = seq[0];
    return std::make_pair(int(k.key()), k.keyboardModifiers());
}

// Sends key presses straight to the list's key handler, with no window; tab, focus and filter come
// from the options. Options are read in pairs up to the first unknown name, and the last word is
// always left over as a key because a pair needs two.
int keysCommand(int argc, char** argv) {
    DesktopKeyContext context;
    context.subsTab = true;  // the Subscriptions tab unless --tab says otherwise
    int i = 0;
    for (; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const QString v = QString::fromUtf8(argv[i + 1]);
        if (a == "--chrome") {
            context.pointer = v == QLatin1String("pointer");
        } else if (a == "--tab") {
            context.subsTab = v == QLatin1String("subs");
        } else if (a == "--subs") {
            context.subGroupIds = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (a == "--filter") {
            context.subFilter = v;
        } else if (a == "--focus") {
            context.focusInTextField = v == QLatin1String("field");
        } else {
            break;
        }
    }
    bool pasted = false;
    // The filter callback writes into the same context that the next key is judged by, so typed
    // keys build on each other: the filter printed for the second key includes what the first one
    // did.
    DesktopListKeys keys({nullptr, [&] { pasted = true; }, [&](QString f) { context.subFilter = f; }});
    Json out = Json::array();
    for (; i < argc; ++i) {
        const QString name = QString::fromUtf8(argv[i]);
        const auto key = keyNamed(name);
        if (!key) return usage();
        // Cleared for each key, so "paste" speaks of that key alone while the filter carries over.
        pasted = false;
        const QKeyEvent event(QEvent::KeyPress, key->first, key->second);
        const bool consumed = keys._onKey(event, context);
        out.push_back({{"key", toStd(name)},
                       {"consumed", consumed},
                       {"paste", pasted},
                       {"filter", toStd(context.subFilter)}});
    }
    std::printf("%s\n", dumpJson(out).toUtf8().constData());
    return 0;
}

// Asks for the answer of the search field to each remote key. The text and neighbours stay as
// given, so every key is judged from the same start and the order of the keys makes no difference.
int remoteCommand(int argc, char** argv) {
    QString text;
    QStringList neighbours;
    int i = 0;
    for (; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--text")
            text = QString::fromUtf8(argv[i + 1]);
        else if (a == "--neighbours")
            neighbours = QString::fromUtf8(argv[i + 1]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            break;
    }
    Json out = Json::array();
    for (; i < argc; ++i) {
        const QString name = QString::fromUtf8(argv[i]);
        const auto key = keyNamed(name);
        if (!key) return usage();
        // Only the key code is passed on, so modifiers in the name have no effect.
        const RemoteKeyAnswer a = searchRemoteKey(key->first, false, text.isEmpty());
        Json focus = nullptr;
        // A move that finds nothing that way gives the focus up.
        if (a.direction)
            focus = neighbours.contains(*a.direction) ? Json(toStd(*a.direction)) : Json("given up");
        // Checked last so that giving up overrides a direction. With the neighbours "up,down", a
        // move "left" already prints "given up", and a move "up" prints "up" unless this flag is
        // set.
        if (a.giveUp) focus = "given up";
        out.push_back(
            {{"key", toStd(name)}, {"handled", a.handled}, {"focus", focus}, {"keyboard", a.showKeyboard}});
    }
    std::printf("%s\n", dumpJson(out).toUtf8().constData());
    return 0;
}

}  // namespace

int addCommand(int argc, char** argv) {
    Env env;
    std::optional<QString> clipText;
    std::optional<QString> clipImage;
    int i = 0;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--language" && i + 1 < argc) {
            env.locale = QLocale(QString::fromUtf8(argv[++i]));
        } else if (a == "--clipboard" && i + 1 < argc) {
            clipText = QString::fromUtf8(argv[++i]);
        } else if (a == "--clipboard-image" && i + 1 < argc) {
            clipImage = QString::fromUtf8(argv[++i]);
        } else {
            break;
        }
    }
    // A subcommand is required, and the fixed clipboard holds either a text or an image, so giving
    // both is refused.
    if (i >= argc || (clipText && clipImage)) return usage();
    // Static because a Qt application keeps a reference to argc and uses argv for its whole life.
    // The name is an array and not a literal because argv must point to writable characters.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (clipText || clipImage) {
        // With a fixed clipboard no display is touched, so the core application is enough.
        app = std::make_unique<QCoreApplication>(appArgc, appArgv);
        QByteArray image;
        if (clipImage) {
            QFile f(*clipImage);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "add: cannot read %s\n", clipImage->toUtf8().constData());
                return 1;
            }
            image = f.readAll();
        }
        env.clipboard = std::make_shared<FixedClipboard>(clipText, image);
    } else if (std::strcmp(argv[i], "drop") == 0 || std::strcmp(argv[i], "keys") == 0 ||
               std::strcmp(argv[i], "remote") == 0) {
        app = std::make_unique<QCoreApplication>(appArgc, appArgv);  // reads no clipboard
    } else {
        // The display's clipboard; without a display, the offscreen platform's own.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform plugin is chosen in this constructor, so the variable above must be set
        // before it. The system clipboard needs a GUI application, which is why this branch does
        // not use the core one.
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
        env.clipboard = std::make_shared<SystemClipboard>();
    }
    const std::string sub = argv[i++];
    if (sub == "sheet") return sheetCommand(env, argc - i, argv + i);
    if (sub == "open") return openCommand(env, argc - i, argv + i);
    if (sub == "drop") return dropCommand(argc - i, argv + i);
    if (sub == "paste") return pasteCommand(env);
    if (sub == "keys") return keysCommand(argc - i, argv + i);
    if (sub == "remote") return remoteCommand(argc - i, argv + i);
    return usage();
}

}  // namespace harlix::inspect
