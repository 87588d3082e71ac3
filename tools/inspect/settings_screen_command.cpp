// harlix-inspect settings-screen: the settings screen's state over the environment's data file
// and the real settings controller, driven by JSON lines; one line out per line in, printed when
// the line's effects (sheet, waits, writes) are done.
#include "core/app_storage.h"
#include "core/builtin_values.h"
#include "core/desktop/window_fit.h"
#include "core/http/http_client.h"
#include "core/providers/app_scope.h"
#include "core/providers/providers.h"
#include "data/api/tolmar_api.h"
#include "data/models/json.h"
#include "design/motion.h"
#include "features/backup/backup.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/screen/settings_screen_model.h"
#include "features/settings/settings_controller.h"
#include "platform/known_folders.h"
#include "tools/inspect/commands.h"
#include "vpn_core/build/rule_set_cache.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

// A static QML module has to be imported by name, or the linker may drop its plugin and the engine
// would not find the screen's types. The macro stands outside the namespace because it refers to
// the plugin class at global scope.
Q_IMPORT_QML_PLUGIN(Harlix_SettingsPlugin)

namespace harlix::inspect {

namespace {
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect settings-screen [--release FILE] [--language CODE] [--status MEMBER] < OPS\n"
        "       harlix-inspect settings-screen --view [--size WxH] [--language CODE] [--status MEMBER]\n");
    return 2;
}

// Matches the exact lower-case name. Both the --status option and the "status" op go through here,
// so a member added to the list becomes available to both.
std::optional<VpnState> statusNamed(const std::string& name) {
    static const std::pair<const char*, VpnState> names[] = {{"disconnected", VpnState::disconnected},
                                                             {"connecting", VpnState::connecting},
                                                             {"connected", VpnState::connected},
                                                             {"disconnecting", VpnState::disconnecting},
                                                             {"error", VpnState::error}};
    for (const auto& [n, s] : names)
        if (name == n) return s;
    return std::nullopt;
}

Json textOrNull(const QString& text) { return text.isEmpty() ? Json(nullptr) : Json(toStd(text)); }

// A missing key and a value of another type both give an empty string, so a caller cannot tell
// them from "". A line that is not an object, such as [1], gives the same.
std::string stringAt(const Json& line, const char* key) {
    const auto it = line.find(key);
    return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// With no sheet open the answer is null, which differs from an open sheet with an empty tile list.
// Empty help and subtitles are written as null too.
Json sheetJson(const std::optional<SettingsSheet>& sheet) {
    if (!sheet) return nullptr;
    Json tiles = Json::array();
    for (const SettingsTile& t : sheet->tiles)
        tiles.push_back({{"id", toStd(t.id)},
                         {"title", toStd(t.title)},
                         {"subtitle", textOrNull(t.subtitle)},
                         {"checked", t.checked}});
    return Json{{"title", toStd(sheet->title)}, {"help", textOrNull(sheet->help)}, {"tiles", tiles}};
}

// Title, help and text are written as they are, even when empty. Only the error can be null, and
// that means the dialog has none.
Json dialogJson(const std::optional<SettingsDialog>& dialog) {
    if (!dialog) return nullptr;
    Json buttons = Json::array();
    for (const auto& [key, label] : dialog->buttons)
        buttons.push_back({{"key", toStd(key)}, {"label", toStd(label)}});
    return Json{{"title", toStd(dialog->title)},
                {"help", toStd(dialog->help)},
                {"text", toStd(dialog->text)},
                {"error", dialog->error ? Json(toStd(*dialog->error)) : Json(nullptr)},
                {"buttons", buttons}};
}

// Lists the rows in the model's order and leaves out those not shown. "checked" has three values:
// true, false, and null for an entry that carries no checked state.
Json rowsJson(const SettingsScreenModel& model) {
    Json rows = Json::array();
    for (const SettingsEntry& e : model.entries()) {
        if (!e.shown) continue;
        rows.push_back({{"section", e.section.isEmpty() ? Json(nullptr) : Json(toStd(e.section))},
                        {"row", toStd(e.row)},
                        {"title", textOrNull(e.title)},
                        {"value", textOrNull(e.value)},
                        {"subtitle", textOrNull(e.subtitle)},
                        {"checked", e.checked ? Json(*e.checked) : Json(nullptr)},
                        {"rtl", e.rtl}});
    }
    return rows;
}

// The stores a backup reads and restores, loaded from the environment's data file.
BackupParts backupParts(const std::shared_ptr<AppStorage>& storage,
                        std::shared_ptr<SettingsController> settings) {
    // The shared client is not owned here, so the pointer gets a deleter that does nothing. With
    // the default one, the last copy to go would delete an object that others still use.
    auto http = std::shared_ptr<HttpClient>(&HttpClient::shared(), [](HttpClient*) {});
    BackupParts parts;
    parts.imported = ImportedConfigsController::create(storage);
    parts.subscriptions = SubscriptionsController::create(
        storage, std::make_shared<SubClient>(http, &SubClient::runningVersion),
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    parts.settings = std::move(settings);
    // Both controllers are waited for before the parts are handed out, so a backup built straight
    // afterwards does not find them still loading.
    QCoro::waitFor(parts.imported->ready());
    QCoro::waitFor(parts.subscriptions->ready());
    parts.groupOrder = [] { return QStringList(); };
    return parts;
}
// The screen itself in a window over the same parts, until the window is closed; then its rows and
// what it did, as one line. A window form picked reshapes the window as the app's would be.
int showScreen(ProviderContainer& container, const SettingsScreenParts& parts, QSize size,
               const Json& events) {
    // The caller's parts are const and one of them is replaced below, so a copy is changed and
    // given to the screen.
    SettingsScreenParts shown = parts;
    // The callback is built before the window exists, so it shares a holder that is filled in
    // later. QPointer turns null when the window is destroyed, and a call that comes after that
    // skips the resize.
    auto target = std::make_shared<QPointer<QWindow>>();
    shown.applyWindowForm = [record = parts.applyWindowForm, target](WindowForm form) {
        if (*target) (*target)->resize(requestedSize(form));
        return record(form);
    };
    // The override and the scope are both set before the QML is loaded, so they are in place for
    // whatever the screen looks up while it is being created.
    container.override(settingsScreenPartsProvider,
                       [shown](ProviderRef&) { return std::make_shared<const SettingsScreenParts>(shown); });
    AppScope::set(&container);
    int code = 0;
    {
        // The inner block destroys the window and its QML objects before the scope is cleared
        // below. Clearing it first would leave them without a container while they are torn down.
        QQuickView window;
        *target = &window;
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(size);
        window.setTitle(QStringLiteral("Harlix settings"));
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Settings/SettingsScreen.qml")));
        // rootObject is null when the QML did not load, and the cast gives null when the property
        // does not hold this model. Both cases end in the error branch.
        auto* model = window.rootObject()
                          ? window.rootObject()->property("model").value<SettingsScreenModel*>()
                          : nullptr;
        if (window.status() != QQuickView::Ready || !model) {
            for (const QQmlError& e : window.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            code = 1;
        } else {
            window.show();
            // Blocks until the application quits, which by default happens when its last window
            // closes.
            QGuiApplication::exec();
            // The rows are read while the window, and with it the screen, still exists. events is
            // a reference to the caller's array, which the callbacks filled while the loop ran, so
            // it is complete only here.
            const Json out{{"rows", rowsJson(*model)}, {"events", events}};
            std::printf("%s\n", dumpJson(out).toUtf8().constData());
            std::fflush(stdout);
        }
    }
    AppScope::set(nullptr);
    return code;
}
}  // namespace

int settingsScreenCommand(int argc, char** argv) {
    std::optional<QString> releaseFile;
    std::optional<QString> language;
    VpnState status = VpnState::disconnected;
    bool view = false;
    QSize size(420, 860);
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value is matched only when another argument follows. A trailing
        // "--size" therefore falls through to the last branch and prints the usage.
        if (a == "--view") {
            view = true;
        } else if (a == "--size" && i + 1 < argc) {
            int w = 0;
            int h = 0;
            // Both numbers must be read and be above zero: 420x860 passes, while 420x yields one
            // number and 0x860 a zero width, and both are refused.
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return usage();
            size = QSize(w, h);
        } else if (a == "--release" && i + 1 < argc) {
            releaseFile = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--language" && i + 1 < argc) {
            language = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--status" && i + 1 < argc) {
            const std::optional<VpnState> s = statusNamed(argv[++i]);
            if (!s) return usage();
            status = *s;
        } else {
            return usage();
        }
    }

    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    // The GUI application is made only for --view, so the line-driven mode does not need a
    // display. The pointer is to the base class, so one variable keeps either kind alive to the
    // end.
    std::unique_ptr<QCoreApplication> app;
    if (view)
        app = std::make_unique<QGuiApplication>(qargc, qargv);
    else
        app = std::make_unique<QCoreApplication>(qargc, qargv);
    ProviderContainer container;
    auto storage = std::make_shared<AppStorage>();
    auto settings = SettingsController::create([storage] { return storage; });
    // The settings are loaded before the backup parts and the screen's callbacks use them, since
    // those read the controller's state directly.
    QCoro::waitFor(settings->loaded());
    const BackupParts backup = backupParts(storage, settings);
    const KnownFolders::Lookup env = [](const char* variable) -> std::optional<QString> {
        // Keeps a variable that is set but empty apart from one that is not set: the first gives
        // an empty string, the second nullopt.
        if (!qEnvironmentVariableIsSet(variable)) return std::nullopt;
        return qEnvironmentVariable(variable);
    };
    RuleSetCache rules(env, std::nullopt, HttpClient::shared());

    // Stays empty without --release, and checkUpdate then answers nullopt. A file that cannot be
    // read or parsed ends the run here, before the model starts.
    std::optional<Json> release;
    if (releaseFile) {
        QFile file(*releaseFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "harlix-inspect: cannot read %s\n", releaseFile->toLocal8Bit().constData());
            return 1;
        }
        release = parseJson(file.readAll());
        if (!release) {
            std::fprintf(stderr, "harlix-inspect: the release reply is not JSON\n");
            return 1;
        }
    }

    // The shared record of side effects. The callbacks and signal handlers below append to it in
    // the order things happen, and the loop empties it after each answer.
    Json events = Json::array();
    SettingsScreenParts parts;
    parts.settings = settings;
    // Worked out again on each call, so a language picked during the run is used from the next
    // call on. A --language given at the start wins over the setting.
    parts.strings = [&] {
        if (language) return Strings(QLocale(*language));
        const AppLanguage l = settings->state()->language;
        return Strings(l == AppLanguage::system ? QLocale::system() : QLocale(memberName(l)));
    };
    // Reads the local variable at the time of the call, which is how a later "status" op reaches
    // the model.
    parts.status = [&] { return status; };
    parts.reconnectNow = [&]() -> QCoro::Task<bool> {
        events.push_back({{"reconnectNow", true}});
        co_return true;
    };
    parts.changeMode = [&](ConnectionMode mode) { settings->setConnectionMode(mode); };
    parts.applyWindowForm = [&](WindowForm form) -> QCoro::Task<void> {
        events.push_back({{"applyWindowForm", toStd(memberName(form))}});
        co_return;
    };
    parts.cachedRuleSets = [&] { return static_cast<int>(rules.cachedPaths().size()); };
    parts.refreshRuleSets = [&] { return rules.refresh(); };
    // The backup text is recorded as well as returned. The textCopied handler further down relies
    // on this entry to avoid recording the same copy twice.
    parts.exportBackup = [&]() -> QCoro::Task<QString> {
        const QString text = Backup::build(backup);
        events.push_back({{"clipboard", toStd(text)}});
        co_return text;
    };
    parts.restoreBackup = [&](QString text) { return Backup::importFromText(backup, std::move(text)); };
    parts.appVersion = [&]() -> QCoro::Task<std::optional<QString>> {
        const Computed<QString> version = co_await container.get(appVersionProvider);
        co_return version.value;
    };
    parts.coreVersions = [&]() -> QCoro::Task<QList<CoreVersion>> {
        // When the look-up gives no value, the result is an empty list rather than an error.
        const Computed<QList<CoreVersion>> versions = co_await container.get(coreVersionsProvider);
        co_return versions.value.value_or(QList<CoreVersion>());
    };
    // The release reply of the file, read as the backend's; without one there is no answer.
    parts.checkUpdate = [&]() -> QCoro::Task<std::optional<UpdateInfo>> {
        if (!release) co_return std::nullopt;
        // An app version that cannot be found is passed on as 0.0.0, and a missing download host
        // as an empty string, so the offer is still worked out from the file's reply.
        const Computed<QString> version = co_await container.get(appVersionProvider);
        const QString host = container.get(builtinValuesProvider)->downloadHost().value_or(QString());
        co_return UpdateCheck::_offer(version.value.value_or(QStringLiteral("0.0.0")),
                                      TolmarApi::_releaseOf(*release, host));
    };
    // Records the offer and opens nothing, so an update check shows up in the line's events.
    parts.offerUpdate = [&events](QPointer<QQuickItem>, UpdateInfo info) -> QCoro::Task<void> {
        events.push_back(
            {{"updateSheet",
              {{"current", toStd(info.current)}, {"latest", toStd(info.latest)}, {"url", toStd(info.url)}}}});
        co_return;
    };
    // Waits take their real time, so a line whose effects include a delay is answered after that
    // delay.
    parts.wait = [](std::chrono::milliseconds ms) -> QCoro::Task<void> { co_await QCoro::sleepFor(ms); };
    parts.motion = [](std::chrono::milliseconds ms) { return Motion::d(ms); };

    // The window's QML brings its own model, so the model and signal handlers below are not
    // created in this mode.
    if (view) return showScreen(container, parts, size, events);

    // Declared after everything the callbacks refer to, so it is destroyed before them when the
    // function returns.
    SettingsScreenModel model(parts);
    // The handlers are connected before start, so a signal raised while the model starts is
    // recorded too. Such early events appear in the first line's answer.
    QObject::connect(
        &model, &SettingsScreenModel::toastRequested, &model,
        [&](const QString& key, const QString& text, const QString& action, const QString&, int) {
            events.push_back(
                {{"toast", textOrNull(key)}, {"text", toStd(text)}, {"action", textOrNull(action)}});
        });
    QObject::connect(&model, &SettingsScreenModel::ruleSetsKicked, &model, [&] {
        events.push_back({{"kick", true}});
    });
    QObject::connect(&model, &SettingsScreenModel::textCopied, &model, [&](const QString& text) {
        // An export has already recorded its text in exportBackup. If that is the last event, the
        // signal for the copy adds nothing, so one export gives one clipboard entry. The empty
        // test must come first, because an empty array has no back element.
        if (events.empty() || !events.back().contains("clipboard"))
            events.push_back({{"clipboard", toStd(text)}});
    });
    QObject::connect(&model, &SettingsScreenModel::logsRequested, &model, [&] {
        events.push_back({{"push", "logs"}});
    });
    QObject::connect(&model, &SettingsScreenModel::policyRequested, &model,
                     [&](const QString& title, const QString& text) {
                         events.push_back({{"policy", {{"title", toStd(title)}, {"text", toStd(text)}}}});
                     });
    model.start();
    // The versions' look-ups and the first rule-set refresh end before the first line.
    for (int i = 0; i < 20; ++i) QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(1)));
    QCoro::waitFor(rules.refresh());
    // Zero-length waits let steps that were queued by the finished refresh run before input is
    // read.
    for (int i = 0; i < 5; ++i) QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(0)));

    std::string text;
    int failures = 0;
    while (std::getline(std::cin, text)) {
        // Blank lines are skipped and get no answer. The carriage return is in the set so that an
        // empty line with Windows line endings counts as blank.
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        const std::optional<Json> line = parseJson(QByteArray::fromStdString(text));
        // The input is echoed so a reader can match answers to lines. Text that is not JSON is
        // echoed as a string, and it then fails as an unknown op.
        Json out{{"in", line ? *line : Json(text)}};
        // op can be non-empty only when the line parsed to an object. The branches below depend on
        // this: they compare op first and only then dereference line.
        const std::string op = line && line->is_object() ? stringAt(*line, "op") : std::string();
        const QString row = line ? toQ(stringAt(*line, "row")) : QString();
        bool known = true;
        if (op == "show") {
            out["rows"] = rowsJson(model);
        } else if (op == "tap") {
            QCoro::waitFor(model.tapRow(row));
        } else if (op == "switch" && line->contains("value") && (*line)["value"].is_boolean()) {
            // The value's type is part of the branch condition, so a "switch" without a boolean
            // value is reported as an error and the row is not touched.
            QCoro::waitFor(model.switchRow(row, (*line)["value"].get<bool>()));
        } else if (op == "accent") {
            QCoro::waitFor(model.chooseAccent(toQ(stringAt(*line, "value"))));
        } else if (op == "drag" && line->contains("seconds") && (*line)["seconds"].is_number()) {
            // Moving the slider returns at once with nothing to wait for. The "release" op ends
            // the drag, and that is a task which is waited for.
            model.dragSeconds((*line)["seconds"].get<double>());
        } else if (op == "release") {
            QCoro::waitFor(model.endDrag());
        } else if (op == "type") {
            model.typeText(toQ(stringAt(*line, "text")));
        } else if (op == "status" && statusNamed(stringAt(*line, "value"))) {
            // Only the variable changes; the model is not told. It sees the new status the next
            // time it calls parts.status.
            status = *statusNamed(stringAt(*line, "value"));
        } else if (op == "pick") {
            QCoro::waitFor(model.pickTile(toQ(stringAt(*line, "tile"))));
        } else if (op == "dismiss") {
            model.dismiss();
        } else if (op == "press") {
            QCoro::waitFor(model.pressButton(toQ(stringAt(*line, "button"))));
        } else if (op == "toastAction") {
            QCoro::waitFor(model.runToastAction());
        } else if (op == "wait" && line->contains("ms") && (*line)["ms"].is_number_integer()) {
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds((*line)["ms"].get<int>())));
        } else {
            known = false;
        }
        // A rule-set refresh a line started ends before the line is answered.
        QCoro::waitFor(rules.refresh());
        // One more turn of the event loop lets steps queued by the refresh run before the sheet
        // and dialog are read for the answer.
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(0)));
        // A bad line is counted and the loop goes on, so later lines still run. The exit code is 1
        // if at least one line failed.
        if (!known) {
            out["error"] = "unknown op or missing field";
            ++failures;
        }
        out["sheet"] = sheetJson(model.sheet());
        out["dialog"] = dialogJson(model.dialog());
        out["events"] = events;
        // Emptied after being copied into the answer, so each line reports only what happened
        // since the one before. A fresh array prints as [] on a quiet line, where a default Json
        // would print null.
        events = Json::array();
        std::printf("%s\n", dumpJson(out).toUtf8().constData());
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace harlix::inspect
