/*
 * Builds a complete set of stores, a connect screen and its actions inside one object, so a test
 * can call an action and then inspect what was stored, shown or sent out. A test constructs the
 * world, adds links or subscriptions, calls open() to create the screen and the actions, and then
 * passes action tasks to run(). The screen and the actions read the same tunnel source and the
 * same connect list, so a state published through setTunnel() reaches both. Calls that would leave
 * the process end up in plain lists. Teardown takes the screen down first and waits for the data
 * file last.
 */
#pragma once

// The connect screen's actions over the real imported store, subscription store and connect list
// on a temporary data file; scripted dialogs, measurements answered at once, a tunnel the test
// publishes, and recorded tunnel calls, clipboard, launcher and TV hand-over.
#include "core/providers/providers.h"
#include "features/configs/configs_controller_provider.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/imported_configs_provider.h"
#include "features/configs/subscription_providers.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/connect/connect_actions.h"
#include "features/vpn/connect/scripted_dialogs.h"
#include "features/vpn/connect/sort_sheet_model.h"

#include "../../configs/scripted_measuring.h"
#include "connect_screen_state_fixture.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <string>

namespace harlix::test {

// Gives one subscription in the JSON form addSubs() takes, wrapped in an array. The links become
// its servers at once, so a test has rows without fetching; an empty list makes a subscription
// with no servers.
inline Json subItem(const QString& id, const QString& name, const QString& url, const QStringList& links,
                    std::optional<QString> support = std::nullopt) {
    Json links_ = Json::array();
    for (const QString& l : links) links_.push_back(l.toStdString());
    Json item = {{"id", id.toStdString()},
                 {"name", name.toStdString()},
                 {"url", url.toStdString()},
                 {"configUris", links_},
                 {"userNamed", true}};
    // The key is left out altogether when there is no support link, rather than stored as null or
    // empty text.
    if (support) item["supportUrl"] = support->toStdString();
    return item;
}

struct ActionsWorld {
    // First member, so it is destroyed last: the container and its storage go while the data
    // directory is still there.
    DataHome home;
    ProviderContainer container;
    ScriptedMeasuring measuring;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    // Dialogs of the test's own in place of the scripted ones; set before open().
    std::shared_ptr<ActionDialogs> otherDialogs;
    std::shared_ptr<TunnelSource> tunnel = std::make_shared<TunnelSource>();
    std::shared_ptr<RecordingGate> gate = std::make_shared<RecordingGate>();
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SubscriptionsController> subs;
    std::shared_ptr<ConfigsController> configs;
    std::shared_ptr<SettingsController> settings;
    std::vector<Json> dialogsShown;
    // One entry is added to each of these two lists per toast, so the same index in both is the
    // same toast.
    QStringList toasts;      // keys
    QStringList toastTexts;  // texts
    QStringList tunnelCalls;
    QStringList clipboard;
    QStringList opened;
    QStringList sentToTv;
    bool tv = false;
    // Set to false to make the clipboard refuse: the action then gets false and nothing is
    // recorded.
    bool clipboardTakes = true;
    std::unique_ptr<ConnectScreenState> screen;
    // Read whenever the screen asks for its texts. The actions and the list controller stay on
    // English whatever is set here.
    QLocale locale = QLocale(QLocale::English);  // of the screen's texts
    // Empty until open() fills it; using its members before that is an error in the test.
    ConnectActions actions;

    ActionsWorld() {
        qtApp();
        // Ends each batch as soon as it starts, with no results, so that a refresh doesn't wait
        // for a measurement nobody answers. A test that wants to hold or answer batches replaces
        // this.
        measuring.autoAnswer = [](ScriptedBatch& b) { b.end(); };
        // The override has to be in place before the provider is first read further down, or the
        // container would build its usual controller.
        container.override(configsControllerProvider, [this](ProviderRef& ref) {
            // The lambdas stored in parts run long after this factory has returned, so they keep
            // the container's address and not ref.
            ProviderContainer* c = &ref.container();
            ConfigsControllerParts parts;
            parts.storage = ref.read(appStorageProvider);
            parts.subscriptions = ref.read(subscriptionsProvider);
            parts.imported = ref.read(importedConfigsProvider);
            parts.settings = ref.read(settingsProvider);
            parts.strings = [] { return Strings(QLocale(QLocale::English)); };
            parts.fetchStates = [c] { return c->get(subFetchStatusProvider); };
            parts.setFetchStates = [c](QHash<QString, QString> s) {
                c->set(subFetchStatusProvider, std::move(s));
            };
            parts.connection = [] { return ConnectionView{}; };
            parts.measuring = measuring.measuring();
            parts.slowSubscription = std::chrono::milliseconds(3000);
            auto controller = ConfigsController::create(std::move(parts));
            ref.notifyWhen(controller.get(), &NotifierBase::changed);
            return controller;
        });
        settings = container.get(settingsProvider);
        imported = container.get(importedConfigsProvider);
        subs = container.get(subscriptionsProvider);
        configs = container.get(configsControllerProvider);
        // The stores load asynchronously. Waiting here means a test body never adds data to a
        // store that is still reading its file.
        QCoro::waitFor(settings->loaded());
        QCoro::waitFor(imported->ready());
        QCoro::waitFor(subs->ready());
        QCoro::waitFor(configs->started());
        dialogs->onEvent = [this](const Json& e) { dialogsShown.push_back(e); };
    }

    ~ActionsWorld() {
        // The order matters. The screen holds a pointer to the container and goes first; held
        // measurements are then released and given time to unwind; last, pending writes are waited
        // for while the directory exists. The store may be absent, hence the check.
        screen.reset();
        measuring.releaseAll();
        settle(50);
        if (auto storage = container.get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
    }

    // Imports these links (into a new group when a name is given); gives the group's id.
    QString importLinks(const QStringList& links, const QString& groupName = {}) {
        // With no group name the links go in without a group and the returned id is empty. The
        // links are joined by line breaks and imported in one call, as a pasted list would be.
        std::optional<QString> groupId;
        if (!groupName.isEmpty()) groupId = QCoro::waitFor(imported->createGroup(groupName))->id;
        QCoro::waitFor(imported->importDetailed(links.join(QChar(u'\n')), groupId));
        return groupId.value_or(QString());
    }
    void addSubs(Json items) { QCoro::waitFor(subs->importBackup(std::move(items))); }

    // The screen's parts over this world.
    ConnectScreenParts screenParts() {
        ConnectScreenParts p;
        p.container = &container;
        p.settings = settings;
        // Captures its own shared pointer to the controller, and the runtime lambda does the same
        // with the tunnel, so neither reaches through this object.
        p.configs = [c = configs] { return *c->state(); };
        p.configsChanges = configs;
        p.runtime = [t = tunnel] { return *t->state(); };
        p.runtimeChanges = tunnel;
        p.gate = gate;
        p.liveMembers = [] { return std::vector<ConfigEntry>{}; };
        p.urltestNow = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        p.appShown = [] { return true; };
        p.strings = [this] { return Strings(locale); };
        return p;
    }

    // The actions' parts over this world, with its scripted dialogs (or the test's own).
    ActionParts actionParts() {
        ActionParts a;
        a.imported = imported;
        a.subscriptions = subs;
        a.configs = configs;
        a.dialogs = otherDialogs ? otherDialogs : std::shared_ptr<ActionDialogs>(dialogs);
        a.gate = gate;
        a.runtime = [t = tunnel] { return *t->state(); };
        // The tunnel calls are written down and change nothing: after "disconnect" the runtime
        // still reads as before. A test that needs the new state publishes it with setTunnel().
        a.tunnel.disconnect = [this] { tunnelCalls.append(QStringLiteral("disconnect")); };
        a.tunnel.relabelActive = [this](QString remark, QString uri) {
            // Both values go into one arg() call, which replaces the markers in a single pass.
            // Chained calls would also rewrite percent sequences inside the remark or link, such
            // as %20.
            tunnelCalls.append(QStringLiteral("relabel %1 %2").arg(remark, uri));
        };
        a.tunnel.switchTo = [this](ConfigEntry e, std::optional<QString> session) -> QCoro::Task<void> {
            // A missing session is written as "-", so an entry named B without one gives "switch B
            // <link> -".
            tunnelCalls.append(QStringLiteral("switch %1 %2 %3").arg(e.remark, e.uri, session.value_or("-")));
            co_return;
        };
        a.strings = [] { return Strings(QLocale(QLocale::English)); };
        a.tvText = [](const char* key) {
            return TvStrings(QLocale(QLocale::English)).tvT(QLatin1String(key));
        };
        a.setClipboard = [this](QString text) {
            if (!clipboardTakes) return false;
            clipboard.append(text);
            return true;
        };
        a.openUrl = [this](QUrl url) {
            opened.append(url.toString());
            return true;
        };
        a.sendToTv = [this](QString link) { sentToTv.append(link); };
        a.onTv = [this] { return tv; };
        a.fetchStates = [c = &container] { return c->get(subFetchStatusProvider); };
        // Short, but long enough that a loaded run still reads the result before it goes.
        a.updateShownOk = std::chrono::milliseconds(1000);
        a.updateShownFailed = std::chrono::milliseconds(1500);
        return a;
    }

    // Call it after the starting data is in: the refresh puts that data in the list before the
    // screen reads it. Toasts are connected before start() so that one raised while starting is
    // recorded too.
    void open() {
        QCoro::waitFor(configs->softRefresh());
        screen = std::make_unique<ConnectScreenState>(screenParts(), true);
        QObject::connect(screen.get(), &ConnectScreenState::toastRequested,
                         [this](const QString& key, const QString& text, int, const QString&) {
                             toasts.append(key);
                             toastTexts.append(text);
                         });
        screen->start();
        settleScreen();
        actions = ConnectActions::make(screen.get(), actionParts());
    }

    // Pumps events until the screen has nothing pending, and checks again after one more round
    // because a handler may have queued new work. It gives up quietly after 50 rounds of about 2
    // ms, so a screen that stays busy shows up in the test's own checks, not here.
    void settleScreen() {
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (!screen || !screen->pending()) {
                QCoreApplication::processEvents();
                if (!screen || !screen->pending()) return;
            }
        }
    }

    // Runs a task to its end with these dialog answers, then lets the screen rebuild.
    void run(QCoro::Task<void> task, std::vector<Json> answers = {}) {
        // Replaces the whole queue, so answers an earlier run left unused can't be taken by this
        // one. With no answers given the queue is empty.
        dialogs->answers = std::deque<Json>(answers.begin(), answers.end());
        QCoro::waitFor(std::move(task));
        QCoro::waitFor(configs->softRefresh());
        settleScreen();
    }

    // Works before open() too; with no screen yet, settling just handles the waiting events.
    void setTunnel(VpnRuntime r) {
        tunnel->set(std::move(r));
        settleScreen();
    }

    // The result refers into the controller's current state, so copy the row before anything that
    // can change the list. An unknown link throws with its text, which names the culprit in the
    // test's output.
    const PingedConfig& importedRow(const QString& uri) const {
        for (const PingedConfig& r : configs->state()->importedConfigs)
            if (r.entry.uri == uri) return r;
        throw std::runtime_error("no imported row " + uri.toStdString());
    }
    // Returns a copy taken now; ask again after an update. The group of subscription "s1" has the
    // id "sub_s1".
    std::optional<ConfigGroup> group(const QString& id) const {
        for (const ConfigGroup& g : configs->state()->groups)
            if (g.id == id) return g;
        return std::nullopt;
    }
    // Reads the store itself, not the connect list, so it needs no refresh after an import.
    QStringList importedLinks() const {
        QStringList out;
        for (const CustomConfig& c : imported->state()->configs) out.append(c.uri);
        return out;
    }
    // The first match wins when several links share a name.
    std::optional<CustomConfig> importedNamed(const QString& remark) const {
        for (const CustomConfig& c : imported->state()->configs)
            if (c.remark == remark) return c;
        return std::nullopt;
    }
    QStringList dialogKinds() const {
        QStringList out;
        // An event without a "dialog" key gives an empty string, so positions here match those in
        // dialogsShown.
        for (const Json& d : dialogsShown)
            out.append(QString::fromStdString(d.value("dialog", std::string())));
        return out;
    }
    // The stored document as a fresh controller reads it from the data file.
    ImportedState reread() {
        auto again = ImportedConfigsController::create(container.get(appStorageProvider));
        QCoro::waitFor(again->ready());
        return *again->state();
    }
};

// Keeps the order of the actions, so a test can compare the whole menu, order included, with one
// list.
inline QStringList keysOf(const std::vector<RowAction>& actions) {
    QStringList out;
    for (const RowAction& a : actions) out.append(a.key);
    return out;
}

inline QStringList keysOf(const std::vector<SelectionBarButton>& buttons) {
    QStringList out;
    for (const SelectionBarButton& b : buttons) out.append(b.key);
    return out;
}

}  // namespace harlix::test
