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
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/add/add_sheet_state.h"
#include "features/vpn/add/desktop_intake.h"
#include "features/vpn/add/desktop_list_keys.h"
#include "features/vpn/add/system_clipboard.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "tools/inspect/add_verdict_json.h"
#include "tools/inspect/commands.h"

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

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect add [--language L] [--clipboard TEXT | --clipboard-image FILE] SUB...\n"
        "  sheet [--dialog] [--group ID] [--manual] [--prefill T] STEP...\n"
        "    STEP: --type T | --clear | --sub-name T | --group-name T | --group on|off | --add |\n"
        "          --enter | --paste | --qr-file PATH | --manual | --back | --set F=T | --pill N=V |\n"
        "          --save | --refresh-it | --name-answer T | --creds save|cancel\n"
        "  drop [--text T] [PATH|URL]... | paste\n");
    return 2;
}

Json textOrNull(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }
Json keyText(const QString& key, const QString& text) {
    return Json{{"key", toStd(key)}, {"text", toStd(text)}};
}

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
    QCoro::Task<std::optional<QString>> promptName(QString initial) override {
        std::optional<QString> answer = nameAnswers.empty() ? std::nullopt : nameAnswers.front();
        if (!nameAnswers.empty()) nameAnswers.pop_front();
        prompts.push_back(
            Json{{"key", "nameConfig"}, {"initial", toStd(initial)}, {"selected", toStd(initial)}});
        co_return answer;
    }
    QCoro::Task<void> askCredentials(QString link) override {
        credentials.push_back(toStd(link));
        co_return;
    }
    void snack(QString key, QString text) override { snacks.push_back(keyText(key, text)); }
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return picked; }

    std::deque<std::optional<QString>> nameAnswers;
    std::optional<QString> picked;
    Json prompts = Json::array();
    Json credentials = Json::array();
    Json snacks = Json::array();
};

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
    out["subName"] = sheet.showsSubName() ? Json(toStd(sheet.subName())) : Json(nullptr);
    out["groupSwitch"] = sheet.groupable()
                             ? Json{{"on", sheet.saveAsGroup()}, {"hint", toStd(sheet.groupHint())}}
                             : Json(nullptr);
    out["groupName"] =
        sheet.groupable() && sheet.saveAsGroup() ? Json(toStd(sheet.groupName())) : Json(nullptr);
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

struct Env {
    QLocale locale{QLocale::English};
    std::shared_ptr<AddClipboard> clipboard;
};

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
    // Answers given anywhere among the steps are the prompts' answers, in order.
    for (int j = i; j < argc; ++j) {
        if (std::strcmp(argv[j], "--name-answer") == 0 && j + 1 < argc)
            presenter->nameAnswers.push_back(QString::fromUtf8(argv[j + 1]));
    }

    ProviderContainer container;
    QCoro::waitFor(container.get(settingsProvider)->loaded());
    std::shared_ptr<ConfigsController> lists = container.get(configsControllerProvider);
    QCoro::waitFor(lists->started());
    std::shared_ptr<ImportedConfigsController> imported = container.get(importedConfigsProvider);
    std::shared_ptr<SubscriptionsController> subs = container.get(subscriptionsProvider);
    QCoro::waitFor(imported->ready());
    QCoro::waitFor(subs->ready());

    AddSheetParts parts;
    parts.imported = imported;
    parts.subscriptions = subs;
    parts.addSubscriptionLive = [lists](QString name, QString url, bool adopt, std::function<void()> listed) {
        return lists->addSubscriptionLive(name, url, adopt, listed);
    };
    std::vector<QCoro::Task<bool>> refreshes;
    parts.refreshGroup = [lists, &refreshes](QString id) { refreshes.push_back(lists->refreshGroup(id)); };
    parts.strings = [locale = env.locale] { return Strings(locale); };
    parts.clipboard = env.clipboard;
    parts.presenter = presenter;
    auto sheet = std::make_unique<AddSheetState>(parts, options);
    sheet->start();
    auto settled = [&] {
        spin([&] {
            const bool fetching = !container.get(subFetchStatusProvider).isEmpty();
            return !sheet->busy() && !sheet->detecting() && !fetching;
        });
        QCoreApplication::processEvents();
    };
    spin([] { return false; }, 20);
    settled();

    for (; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has = i + 1 < argc;
        const QString next = has ? QString::fromUtf8(argv[i + 1]) : QString();
        const bool manual = sheet->manual();
        auto notShown = [&] {
            std::fprintf(stderr, "add sheet: %s is not on screen\n", a.c_str());
            return 2;
        };
        if (sheet->closed()) return notShown();
        if (a == "--name-answer" && has) {
            ++i;
        } else if (a == "--creds" && has) {
            ++i;  // the sheet shown here closes either way
        } else if (a == "--type" && has) {
            if (manual) return notShown();
            sheet->setInput(next);
            ++i;
        } else if (a == "--clear") {
            if (manual) return notShown();
            sheet->clear();
        } else if (a == "--sub-name" && has) {
            if (manual || !sheet->showsSubName()) return notShown();
            sheet->setSubName(next);
            ++i;
        } else if (a == "--group-name" && has) {
            if (manual || !sheet->groupable() || !sheet->saveAsGroup()) return notShown();
            sheet->setGroupName(next);
            ++i;
        } else if (a == "--group" && has) {
            if (manual || !sheet->groupable()) return notShown();
            sheet->setSaveAsGroup(next == QLatin1String("on"));
            ++i;
        } else if (a == "--add") {
            if (manual) return notShown();
            if (sheet->canAdd()) sheet->submit();
        } else if (a == "--enter") {
            if (manual || !sheet->asDialog()) return notShown();
            sheet->enter();
        } else if (a == "--paste") {
            if (manual || !sheet->asDialog()) return notShown();
            if (!sheet->busy()) sheet->pasteInto();
        } else if (a == "--qr-file" && has) {
            if (manual || !sheet->asDialog()) return notShown();
            presenter->picked = next.isEmpty() ? std::nullopt : std::optional<QString>(next);
            if (!sheet->busy()) sheet->qrFromImage();
            ++i;
        } else if (a == "--manual") {
            if (manual) return notShown();
            if (!sheet->busy()) sheet->setManual(true);
        } else if (a == "--back") {
            if (!manual) return notShown();
            sheet->setManual(false);
        } else if ((a == "--set" || a == "--pill") && has) {
            if (!manual || !sheet->form()) return notShown();
            const qsizetype eq = next.indexOf(QLatin1Char('='));
            if (eq <= 0) return usage();
            const QString name = next.left(eq);
            const QString value = next.mid(eq + 1);
            const bool done =
                a == "--set" ? sheet->form()->setText(name, value) : sheet->form()->pick(name, value);
            if (!done) return notShown();
            ++i;
        } else if (a == "--save") {
            if (!manual) return notShown();
            if (!sheet->busy()) sheet->saveManual();
        } else if (a == "--refresh-it") {
            if (manual || !sheet->offersRefresh()) return notShown();
            sheet->refreshIt();
        } else {
            return usage();
        }
        settled();
    }
    for (auto& r : refreshes) QCoro::waitFor(std::move(r));
    settled();
    std::printf("%s\n", dumpJson(sheetJson(*sheet, *presenter)).toUtf8().constData());
    sheet.reset();
    lists->dispose();
    if (const std::shared_ptr<AppStorage> storage = container.get(appStorageProvider); storage->store())
        QCoro::waitFor(storage->store()->settled());
    return 0;
}

Json readResult(const QStringList& read, const QString& text) {
    const bool usable = usableForAdd(text);
    const Strings strings{QLocale(QLocale::English)};
    const TvStrings shell(QLocale(QLocale::English));
    return Json{{"read", textsJson(read)},
                {"text", toStd(text)},
                {"prefill", usable ? Json(toStd(text)) : Json(nullptr)},
                {"toast", usable ? Json(nullptr)
                                 : keyText(QStringLiteral("shellPasteNothing"),
                                           shell.tvT(QStringLiteral("shellPasteNothing")))}};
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
            urls.append(item.contains(QStringLiteral("://")) ? QUrl(item) : QUrl::fromLocalFile(item));
        }
    }
    const DropInput in = dropInputOf(urls, text);
    QStringList read;
    QString found = in.text;
    for (const QString& f : in.files) {
        if (!found.isEmpty()) break;
        read.append(f);
        found = QCoro::waitFor(readFileForAdd(f));
    }
    std::printf("%s\n", dumpJson(readResult(read, found)).toUtf8().constData());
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
    if (seq.isEmpty()) return std::nullopt;
    const QKeyCombination k = seq[0];
    return std::make_pair(int(k.key()), k.keyboardModifiers());
}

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
    DesktopListKeys keys({nullptr, [&] { pasted = true; }, [&](QString f) { context.subFilter = f; }});
    Json out = Json::array();
    for (; i < argc; ++i) {
        const QString name = QString::fromUtf8(argv[i]);
        const auto key = keyNamed(name);
        if (!key) return usage();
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
        const RemoteKeyAnswer a = searchRemoteKey(key->first, false, text.isEmpty());
        Json focus = nullptr;
        // A move that finds nothing that way gives the focus up.
        if (a.direction)
            focus = neighbours.contains(*a.direction) ? Json(toStd(*a.direction)) : Json("given up");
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
    if (i >= argc || (clipText && clipImage)) return usage();
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (clipText || clipImage) {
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
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
        env.clipboard = std::make_shared<SystemClipboard>();
    }
    const std::string sub = argv[i++];
    if (sub == "sheet") return sheetCommand(env, argc - i, argv + i);
    if (sub == "drop") return dropCommand(argc - i, argv + i);
    if (sub == "paste") return pasteCommand(env);
    if (sub == "keys") return keysCommand(argc - i, argv + i);
    if (sub == "remote") return remoteCommand(argc - i, argv + i);
    return usage();
}

}  // namespace harlix::inspect
