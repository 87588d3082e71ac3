// harlix-inspect editor sheet: the editor sheet's model opened on stdin, each step taken as the
// user would, then what the sheet shows.
#include <QAbstractListModel>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "data/models/json.h"
#include "features/vpn/editor/advanced_config_editor_state.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "features/vpn/editor/openvpn_config_form_state.h"
#include "features/vpn/editor/sub_form_model.h"
#include "tools/inspect/commands.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

namespace harlix::inspect {
namespace {

using Editor = AdvancedConfigEditorState;
using Form = AdvancedConfigFormState;

// Returns 2, the same code as for a step that is not on screen; nothing has been opened when this
// is called.
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect editor [--language L] sheet [--remark NAME] [--clipboard TEXT] STEP... < "
        "TEXT\n"
        "  STEP: --tab link|form|json | --link T | --name T | --json T | --set FIELD=T |\n"
        "        --pill GROUP=VALUE | --switch NAME=on|off | --toggle SECTION | --paste FIELD |\n"
        "        --paste-conf | --apply | --revert | --view config|engine | --start-blank | --save\n");
    return 2;
}

std::string s(const QString& text) { return text.toStdString(); }
// An unset text becomes null, but one that is set and empty stays "".
Json textOrNull(const std::optional<QString>& text) { return text ? Json(s(*text)) : Json(nullptr); }

// A sub-form's action by name: the WireGuard, DNS and OpenVPN models each offer their own.
bool callSubForm(QObject* sub, const char* method, std::initializer_list<QString> args) {
    // A form may have no sub-form; the action then counts as not available, just like an unknown
    // method.
    if (!sub) return false;
    const QMetaObject* meta = sub->metaObject();
    bool answer = false;
    const std::vector<QString> a(args);
    bool invoked = false;
    // indexOfMethod wants the full normalized signature, in which a `const QString&` parameter
    // reads as QString. Asking first keeps invokeMethod from warning about a method this sub-form
    // lacks. The method has to return bool, or the call with this return argument fails.
    if (a.size() == 1 && meta->indexOfMethod(QByteArray(method) + "(QString)") >= 0)
        invoked = QMetaObject::invokeMethod(sub, method, Q_RETURN_ARG(bool, answer), Q_ARG(QString, a[0]));
    else if (a.size() == 2 && meta->indexOfMethod(QByteArray(method) + "(QString,QString)") >= 0)
        invoked = QMetaObject::invokeMethod(sub, method, Q_RETURN_ARG(bool, answer), Q_ARG(QString, a[0]),
                                            Q_ARG(QString, a[1]));
    // True only if the method exists and itself said yes, so callers can treat "no such action"
    // and "refused" alike.
    return invoked && answer;
}

// Cuts at the first '=', so the value may hold more of them: `key=ab==` gives `key` and `ab==`,
// and `key=` gives an empty value. No '=' at all (-1) and an empty key (0) are both refused.
std::optional<std::pair<QString, QString>> splitAt(const QString& arg) {
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (eq <= 0) return std::nullopt;
    return std::make_pair(arg.left(eq), arg.mid(eq + 1));
}

// Finds the role number by its name, the way a QML delegate addresses it, so any list model can be
// read without knowing its class. A name the model does not offer gives an empty string.
QString role(const QAbstractItemModel& model, int row, const QByteArray& name) {
    const QHash<int, QByteArray> roles = model.roleNames();
    const int r = roles.key(name, -1);
    return r < 0 ? QString() : model.data(model.index(row, 0), r).toString();
}

// The form's screen, the sub-form's rows folded in as the user sees them.
Json formJson(Form& form) {
    // Two passes fill the same containers: first the form's own rows, then those of the sub-form,
    // so sub-form entries follow the form's. They are copied into `out` at the end, once both
    // passes are done.
    Json out = Json::object();
    out["kind"] = s(form.kindName());
    // Keyed by group name with the selected value. A group with nothing selected does not appear,
    // and a sub-form group with a name already present replaces that entry.
    Json pills = Json::object();
    Json sections = Json::array();
    Json fields = Json::array();
    // Stays null unless the sub-form is the OpenVPN one, which tells a reader whether the problem,
    // tile and summary apply at all.
    Json ovpn = nullptr;
    for (const Form::Row& r : form.rows()) {
        switch (r.kind) {
            case Form::RowKind::pills:
                for (const auto& p : r.pills)
                    if (p.selected) pills[s(r.name)] = s(p.value);
                break;
            case Form::RowKind::section:
                sections.push_back({{"key", s(r.name)},
                                    {"title", s(r.label)},
                                    {"summary", s(r.summary)},
                                    {"open", r.open},
                                    {"danger", r.danger}});
                break;
            case Form::RowKind::field:
                fields.push_back({{"name", s(r.name)},
                                  {"section", s(r.section)},
                                  {"label", s(r.label)},
                                  {"text", s(r.text)},
                                  {"hint", s(r.hint)},
                                  {"error", s(r.error)}});
                break;
            default:
                break;
        }
    }
    // Tried before the general list model branch, because the OpenVPN form is read through its
    // typed rows() and has parts the shared arrays cannot hold.
    if (auto* ovpnForm = qobject_cast<OpenVpnConfigFormState*>(form.subForm())) {
        ovpn = Json::object();
        ovpn["problem"] = nullptr;
        ovpn["tile"] = nullptr;
        Json summary = Json::object();
        for (const auto& r : ovpnForm->rows()) {
            // A problem row may carry its message in either place; the label is used when the text
            // is empty.
            if (r.kind == QLatin1String("problem")) ovpn["problem"] = s(r.text.isEmpty() ? r.label : r.text);
            // This text depends on the stored credentials, so editorSheetCommand() waits for
            // refreshCreds() before it calls formJson().
            if (r.kind == QLatin1String("creds")) ovpn["tile"] = s(r.text);
            if (r.kind == QLatin1String("summary")) summary[s(r.name)] = s(r.text);
            // OpenVPN fields join the shared list with an empty section, so all field entries have
            // the same keys.
            if (r.kind == QLatin1String("field"))
                fields.push_back({{"name", s(r.name)},
                                  {"section", ""},
                                  {"label", s(r.label)},
                                  {"text", s(r.text)},
                                  {"hint", s(r.hint)},
                                  {"error", s(r.error)}});
        }
        ovpn["summary"] = summary;
    } else if (auto* sub = qobject_cast<QAbstractListModel*>(form.subForm())) {
        // The remaining sub-forms are read by role name alone. Rows of a kind not handled below
        // are passed over.
        for (int i = 0; i < sub->rowCount(); ++i) {
            const QString kind = role(*sub, i, "kind");
            const QString name = role(*sub, i, "name");
            if (kind == QLatin1String("field")) {
                fields.push_back({{"name", s(name)},
                                  {"section", s(role(*sub, i, "section"))},
                                  {"label", s(role(*sub, i, "label"))},
                                  {"text", s(role(*sub, i, "text"))},
                                  {"hint", s(role(*sub, i, "hint"))},
                                  {"error", s(role(*sub, i, "error"))}});
            } else if (kind == QLatin1String("section")) {
                const QHash<int, QByteArray> roles = sub->roleNames();
                // role() turns everything into text, so the boolean roles are read straight from
                // the model instead.
                const auto flag = [&](const QByteArray& n) {
                    return sub->data(sub->index(i, 0), roles.key(n, -1)).toBool();
                };
                sections.push_back({{"key", s(name)},
                                    {"title", s(role(*sub, i, "label"))},
                                    {"summary", s(role(*sub, i, "summary"))},
                                    {"open", flag("open")},
                                    {"danger", flag("danger")}});
            } else if (kind == QLatin1String("pills")) {
                // One row holds a whole group: the role gives a list of maps, each with a `value`
                // and a `selected` entry.
                const QVariantList list =
                    sub->data(sub->index(i, 0), sub->roleNames().key("pills", -1)).toList();
                for (const QVariant& p : list) {
                    const QVariantMap pill = p.toMap();
                    if (pill.value(QStringLiteral("selected")).toBool())
                        pills[s(name)] = s(pill.value(QStringLiteral("value")).toString());
                }
            }
        }
    }
    out["pills"] = pills;
    out["sections"] = sections;
    out["fields"] = fields;
    out["formError"] = form.formError().isEmpty() ? Json(nullptr) : Json(s(form.formError()));
    out["keptAsIs"] = form.keptAsIs();
    out["ovpn"] = ovpn;
    return out;
}

}  // namespace

// Works in three stages: the arguments become a list of steps, stdin opens the editor model, then
// the steps run in order and the resulting state is printed. No window is made, so a core
// application is enough.
int editorSheetCommand(int argc, char** argv, const QLocale& locale) {
    // Static because the application keeps referring to argc and argv.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);

    QString remark;
    QString clipboard;
    // The editor does not exist while the arguments are parsed, so each step is stored as a
    // function to run later, with the text to show if it fails. A mistake in the last argument is
    // thus found before the first step runs.
    std::vector<std::pair<std::string, std::function<bool(Editor&)>>> steps;
    // A form action needs the form tab in front and a form behind it; form() can be null. Steps
    // copy this check, and it is made when they run, so an earlier --tab counts.
    const auto onForm = [](Editor& e) { return e.tab() == Editor::formTab && e.form(); };
    for (int i = 0; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        // Read ahead for every argument, including flags that take no value; those ignore it.
        const QString value = hasValue ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        // Only for flags with a value, since the label joins both, as in `--tab form`. `run`
        // outlives this turn of the loop, so it must capture `value` and anything made from it by
        // copy.
        const auto step = [&](std::function<bool(Editor&)> run) {
            steps.emplace_back(flag + " " + value.toStdString(), std::move(run));
        };
        if (flag == "--remark" && hasValue) {
            remark = value;
        } else if (flag == "--clipboard" && hasValue) {
            clipboard = value;
        } else if (flag == "--tab" && hasValue) {
            const int tab = value == QLatin1String("link")   ? Editor::linkTab
                            : value == QLatin1String("form") ? Editor::formTab
                            : value == QLatin1String("json") ? Editor::jsonTab
                                                             : -1;
            // An unknown tab name is a usage error at once. A known tab that setTab() refuses is
            // reported later, as not on screen.
            if (tab < 0) return usage();
            step([tab](Editor& e) { return e.setTab(tab); });
        } else if (flag == "--link" && hasValue) {
            step([value](Editor& e) { return e.editLink(value); });
        } else if (flag == "--name" && hasValue) {
            step([value](Editor& e) { return e.editName(value); });
        } else if (flag == "--json" && hasValue) {
            step([value](Editor& e) { return e.editJson(value); });
        } else if ((flag == "--set" || flag == "--pill" || flag == "--switch") && hasValue) {
            // Shared by three flags of the KEY=VALUE shape. Both halves are copied into the step.
            const auto pair = splitAt(value);
            if (!pair) return usage();
            const QString key = pair->first;
            const QString text = pair->second;
            if (flag == "--set") {
                step([=](Editor& e) {
                    if (!onForm(e)) return false;
                    // The form's own fields come first; the sub-form is asked only if the form
                    // does not take the key.
                    if (e.form()->setText(key, text)) return true;
                    if (auto* ovpn = qobject_cast<OpenVpnConfigFormState*>(e.form()->subForm())) {
                        // The OpenVPN form is not driven by method name: the text goes to
                        // setName(), and only while a field row with this key is listed. Otherwise
                        // the step fails.
                        for (const auto& r : ovpn->rows())
                            if (r.kind == QLatin1String("field") && r.name == key) {
                                ovpn->setName(text);
                                return true;
                            }
                        return false;
                    }
                    return callSubForm(e.form()->subForm(), "setText", {key, text});
                });
            } else if (flag == "--pill") {
                step([=](Editor& e) {
                    if (!onForm(e)) return false;
                    // The `||` keeps the sub-form untouched when the form itself took the pick.
                    return e.form()->pick(key, text) || callSubForm(e.form()->subForm(), "pick", {key, text});
                });
            } else {
                // Just these two words are accepted, so `yes` is a usage error and not read as
                // off.
                if (text != QLatin1String("on") && text != QLatin1String("off")) return usage();
                const bool on = text == QLatin1String("on");
                // Switches belong to the form alone; there is no second try at the sub-form.
                step([=](Editor& e) { return onForm(e) && e.form()->setSwitch(key, on); });
            }
        } else if (flag == "--toggle" && hasValue) {
            step([=](Editor& e) {
                if (!onForm(e)) return false;
                return e.form()->toggleSection(value) ||
                       callSubForm(e.form()->subForm(), "toggleSection", {value});
            });
        } else if (flag == "--paste" && hasValue) {
            // The clipboard is captured by reference, unlike the value, because steps run after
            // all arguments are read. `--paste F --clipboard X` therefore pastes X, and with
            // several --clipboard options the last one holds for every paste.
            step([=, &clipboard](Editor& e) {
                if (!onForm(e)) return false;
                return e.form()->paste(value, clipboard) ||
                       callSubForm(e.form()->subForm(), "paste", {value, clipboard});
            });
        } else if (flag == "--view" && hasValue) {
            if (value != QLatin1String("config") && value != QLatin1String("engine")) return usage();
            // The view is passed on as a number, 1 for engine and 0 for config, after the word has
            // been checked.
            const int view = value == QLatin1String("engine") ? 1 : 0;
            step([view](Editor& e) { return e.setJsonView(view); });
        } else if (flag == "--paste-conf") {
            // Flags without a value add their step directly, since `step` would put the next
            // argument into the label. They then `continue` past the extra increment at the end of
            // the loop.
            steps.emplace_back(flag, [&clipboard, onForm](Editor& e) {
                return onForm(e) && callSubForm(e.form()->subForm(), "pasteConf", {clipboard});
            });
            continue;
        } else if (flag == "--apply") {
            steps.emplace_back(flag, [](Editor& e) { return e.apply(); });
            continue;
        } else if (flag == "--revert") {
            steps.emplace_back(flag, [](Editor& e) { return e.revert(); });
            continue;
        } else if (flag == "--start-blank") {
            steps.emplace_back(flag, [](Editor& e) { return e.startBlank(); });
            continue;
        } else if (flag == "--save") {
            steps.emplace_back(flag, [](Editor& e) { return e.save(); });
            continue;
        } else {
            return usage();
        }
        // Steps over the value just used. For `--tab form --save`, i goes from 0 to 1 here and to
        // 2 in the loop header, where --save stands.
        ++i;
    }

    // Read only once the arguments are known to be good, so a usage error does not wait for input.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const Strings strings(locale);
    AppStorage storage;
    auto store = std::make_shared<OpenVpnCredentialStore>(storage);
    Editor editor(QString::fromUtf8(input.data(), qsizetype(input.size())), remark, strings.t("editConfig"),
                  store, strings);
    QStringList toasts;
    // Connected before the first step, so that messages raised by any step are collected in order.
    QObject::connect(&editor, &Editor::toast, [&toasts](const QString& text) { toasts << text; });
    // The WireGuard and DNS sub-forms toast on their own (a pasted profile); each is made fresh.
    QList<QPointer<QObject>> watched;
    // Called at the start and after each step, because a step can replace the sub-form. The
    // `watched` list prevents a second connection, which would record every toast twice. Its
    // QPointers turn null when a sub-form is deleted, so a new one at the same address is not
    // taken for the old.
    const auto watchSubForm = [&] {
        // A sub-form that is no SubFormModel gives null here and is left alone.
        auto* sub = editor.form() ? qobject_cast<SubFormModel*>(editor.form()->subForm()) : nullptr;
        if (!sub || watched.contains(QPointer<QObject>(sub))) return;
        watched << QPointer<QObject>(sub);
        QObject::connect(sub, &SubFormModel::toast, [&toasts](const QString& text, bool) { toasts << text; });
    };
    watchSubForm();
    for (const auto& [what, run] : steps) {
        // The first step that returns false ends the run with 2: later steps are not tried and no
        // JSON is printed.
        const bool onScreen = run(editor);
        // Done before the result is tested and before the next step, so a toast from a sub-form
        // made just now is not missed there.
        watchSubForm();
        if (!onScreen) {
            std::fprintf(stderr, "harlix-inspect: %s is not on screen\n", what.c_str());
            return 2;
        }
    }
    // The credentials tile answers once the store has been asked.
    if (editor.form())
        if (auto* ovpn = qobject_cast<OpenVpnConfigFormState*>(editor.form()->subForm()))
            QCoro::waitFor(ovpn->refreshCreds());

    // Indexed by editor.tab(), so the order must match the values of linkTab, formTab and jsonTab.
    static const char* const tabs[] = {"link", "form", "json"};
    Json out = Json::object();
    out["tab"] = tabs[editor.tab()];
    out["badge"] = s(editor.badge());
    out["link"] = s(editor.linkText());
    out["name"] = s(editor.nameText());
    out["preview"] = s(editor.previewLine());
    out["status"] = textOrNull(editor.status());
    out["json"] = s(editor.jsonText());
    out["jsonError"] = textOrNull(editor.jsonError());
    // The engine text is given only in preview mode; null says that the other view is in front.
    out["engine"] = editor.previewMode() ? Json(s(editor.engineText())) : Json(nullptr);
    // Depends on the form existing, not on its tab being in front, so it can be printed next to
    // `"tab": "json"`.
    out["form"] = editor.form() ? formJson(*editor.form()) : Json(nullptr);
    // Null when the steps led to no save, which sets that apart from a save with empty texts.
    out["saved"] = editor.lastSaved() ? Json{{"link", s(editor.lastSaved()->link)},
                                             {"remark", s(editor.lastSaved()->remark)}}
                                      : Json(nullptr);
    Json toastList = Json::array();
    for (const QString& t : toasts) toastList.push_back(s(t));
    out["toasts"] = toastList;
    std::printf("%s\n", dumpJson(out).toUtf8().constData());
    // Printing comes first; the wait for the store, if there is one, then happens while `app` can
    // still deliver events.
    if (storage.store()) QCoro::waitFor(storage.store()->settled());
    return 0;
}

}  // namespace harlix::inspect
