// harlix-inspect editor: the configuration editors' sheets driven as a user would, offscreen
// unless a display is named.
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "data/models/json.h"
#include "features/vpn/editor/credentials_form_state.h"
#include "features/vpn/editor/openvpn_credentials_sheet.h"
#include "features/vpn/editor/qr_code_item.h"
#include "tools/inspect/commands.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

// Plugins linked in statically are registered only if named here; without the second, the `import
// Harlix.Vpn.Editor` in qr() would not resolve.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace harlix::inspect {
namespace {

// Hands back 2 so that callers can write `return usage()`. In this command 2 means the request
// could not be carried out as typed, while 1 means something failed while running.
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect editor [--language L] creds LINK [--user T] [--password T] [--reveal] "
        "save|clear|cancel\n");
    return 2;
}

int notOnScreen(const char* what) {
    std::fprintf(stderr, "harlix-inspect: %s is not on screen\n", what);
    return 2;
}

// The app's GUI on the offscreen platform unless the environment names one.
std::unique_ptr<QGuiApplication> makeGuiApp() {
    // QGuiApplication keeps referring to argc and argv for its whole life, so they must be static:
    // the app outlives this call.
    static int argc = 1;
    static char name[] = "harlix-inspect";
    static char* argv[] = {name, nullptr};
    // Has to come before the constructor below, which picks the platform plugin. Either variable
    // being set leaves the choice to Qt.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The caller should hold this ahead of any engine or window, so that the app is destroyed
    // after them.
    return std::make_unique<QGuiApplication>(argc, argv);
}

// A shown window with one QML item for the sheets to open over.
class Screen {
public:
    Screen() {
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window_.resize(420, 800);
        QQmlComponent component(&engine_);
        // Inline data compiles at once, so create() can follow directly. The URL names no real
        // file; it serves as the base for imports and error messages.
        component.setData("import QtQuick\nItem {}\n", QUrl(QStringLiteral("qrc:/inspect.qml")));
        root_ = qobject_cast<QQuickItem*>(component.create());
        if (root_) {
            // Sets the visual parent only. The window does not own the item, which is why the
            // destructor deletes it.
            root_->setParentItem(window_.contentItem());
            root_->setSize(window_.size());
        }
        window_.show();
    }
    // Runs before the members are destroyed, so the item goes first, then window_, then engine_,
    // the reverse of their declaration.
    ~Screen() { delete root_; }
    QQuickItem* root() const { return root_; }
    // Searches by objectName from the content item rather than root_, so a sheet is found even
    // when it is not a child of root_. Null when nothing has that name.
    QQuickItem* find(const char* name) const {
        return window_.contentItem()->findChild<QQuickItem*>(QLatin1String(name));
    }
    // isVisible() is the effective state: an item inside a hidden parent counts as not shown.
    bool shown(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }

private:
    QQmlEngine engine_;
    QQuickWindow window_;
    QQuickItem* root_ = nullptr;
};

// Runs the event loop by hand until `done` holds, for at most about ten seconds. The condition is
// tested first, so one that already holds returns without handling events. It is called over and
// over and may have side effects: creds() stores the found item from inside it.
bool spinUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An empty text becomes null, so a field without an error prints as null and not as "".
Json textOrNull(const QString& text) { return text.isEmpty() ? Json(nullptr) : Json(text.toStdString()); }

// Presses one button of the credentials sheet and reports what came of it. argv[0] is the link;
// the options and one button word follow in any order. The whole line is checked before the app or
// the storage exists, so a mistyped command touches neither.
int creds(int argc, char** argv, const QLocale& locale) {
    if (argc < 2) return usage();
    const QString link = QString::fromLocal8Bit(argv[0]);
    // Optional, so that `--user ""` empties the field while leaving the option out keeps what the
    // sheet filled in.
    std::optional<QString> user, password;
    bool reveal = false;
    const char* button = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--user") && i + 1 < argc) {
            user = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--password") && i + 1 < argc) {
            password = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--reveal")) {
            reveal = true;
        } else if (!button && (!std::strcmp(argv[i], "save") || !std::strcmp(argv[i], "clear") ||
                               !std::strcmp(argv[i], "cancel"))) {
            // The first button word wins the slot; a second one fails the `!button` test and ends
            // in usage().
            button = argv[i];
        } else {
            return usage();
        }
    }
    if (!button) return usage();

    // The order of these locals matters: they are destroyed in reverse, the screen before the
    // store and storage, and the app last.
    auto app = makeGuiApp();
    AppStorage storage;
    auto store = std::make_shared<OpenVpnCredentialStore>(storage);
    Screen screen;
    if (!screen.root()) {
        std::fprintf(stderr, "harlix-inspect: no screen to show the sheet on\n");
        return 1;
    }
    auto task =
        OpenVpnCredentialsSheet::show(QPointer<QQuickItem>(screen.root()), store, link, Strings(locale));
    // The task is not waited for yet, since it finishes only once the sheet is decided, and that
    // takes the button press further down.
    QQuickItem* body = nullptr;
    if (!spinUntil([&] { return (body = screen.find("credentialsSheet")) != nullptr; })) {
        std::fprintf(stderr, "harlix-inspect: the sheet did not open\n");
        return 1;
    }
    // The values go in through the sheet's own state object, not through key events on its text
    // fields.
    auto* form = body->property("form").value<CredentialsFormState*>();
    if (!form) return 1;
    Json out = Json::object();
    // Taken before anything is typed, so it shows what the sheet opened with. A null password here
    // means --reveal was not given, not that the field was empty.
    out["initial"] = {{"user", form->user().toStdString()},
                      {"password", reveal ? Json(form->password().toStdString()) : Json(nullptr)}};
    out["hasStored"] = form->hasStored();
    if (user) form->setUser(*user);
    if (password) form->setPassword(*password);

    // The parser let through just three words, so whatever is neither save nor clear is cancel.
    const char* name = !std::strcmp(button, "save")    ? "saveButton"
                       : !std::strcmp(button, "clear") ? "clearButton"
                                                       : "cancelButton";
    // Looked up after the values are set, so that the button's visibility is that of the filled
    // form.
    if (!screen.shown(name)) return notOnScreen(button);
    // Emits the button's signal by name, which runs its handlers without a pointer position or a
    // finished layout.
    QMetaObject::invokeMethod(screen.find(name), "clicked");
    QCoreApplication::processEvents();
    // Must be read before the cancel below, because the store check needs to know whether save
    // itself closed the sheet.
    const bool decided = form->outcome() != CredentialsFormState::Outcome::none;
    out["userError"] = textOrNull(form->shownUserError());
    out["passError"] = textOrNull(form->shownPassError());
    // A refused save leaves the sheet open; the user then dismisses it.
    if (!std::strcmp(button, "save") && !decided) form->cancel();
    // Runs an event loop until the task ends. After a refused save it would never return without
    // the cancel above.
    const bool result = QCoro::waitFor(std::move(task));
    out["result"] = result;
    std::printf("%s\n", dumpJson(out).toUtf8().constData());

    // Save failed if the form accepted it but the result is false; clear failed if the link still
    // has an entry when read back. A save refused for a bad user name leaves `decided` false, so
    // it exits with 0 and the reason stands in userError. The JSON is already printed in either
    // case.
    bool storeFailed = false;
    if (!std::strcmp(button, "save") && decided) storeFailed = !result;
    if (!std::strcmp(button, "clear")) storeFailed = QCoro::waitFor(store->read(link)).has_value();
    if (storeFailed) {
        std::fprintf(stderr, "harlix-inspect: the credential store could not be written\n");
        return 1;
    }
    // There may be no store. If there is one, its settled() is awaited while the app and its event
    // loop still exist.
    if (storage.store()) QCoro::waitFor(storage.store()->settled());
    return 0;
}

// The code square of the QR sheet for stdin's bytes, grabbed at `scale` device pixels per point.
int qr(int argc, char** argv, const QLocale& locale) {
    // Stays 1 without --scale. atoi gives 0 for text that is no number, and the range check below
    // turns that into usage().
    int scale = 1;
    QString png;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
            if (scale < 1 || scale > 8) return usage();
        } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
            png = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usage();
        }
    }
    // --png is required. Testing it ahead of the read keeps a mistyped command from waiting on
    // stdin.
    if (png.isEmpty()) return usage();
    // The bytes are taken as they are, so a trailing newline becomes part of the code.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // Qt reads this while the application is being constructed, so it has to be set first.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    auto app = makeGuiApp();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(264, 264);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Harlix.Vpn.Editor\nConfigQrSquare {}\n",
                      QUrl(QStringLiteral("qrc:/inspect-qr.qml")));
    // Declared after the engine and window, so the item is destroyed before both; setParentItem
    // below does not pass ownership.
    std::unique_ptr<QQuickItem> square(qobject_cast<QQuickItem*>(component.create()));
    if (!square) {
        std::fprintf(stderr, "harlix-inspect: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    square->setProperty("tooLongText", Strings(locale).t("qrTooLong"));
    square->setProperty("text", QString::fromUtf8(input.data(), qsizetype(input.size())));
    square->setParentItem(window.contentItem());
    window.show();
    auto* code = square->findChild<QrCodeItem*>(QStringLiteral("qrCode"));
    if (!code) return 1;
    QCoreApplication::processEvents();
    // Renders a frame now and returns it in device pixels: 528 wide for the 264-point window at
    // scale 2.
    const QImage frame = window.grabWindow();
    // The offscreen platform hands the grab back without its pixel ratio.
    const qreal dpr = qreal(frame.width()) / window.width();
    // Item geometry is in points and the frame in pixels. With a frame of 528 over a window of 264
    // the ratio is 2, so an x of 10 points becomes pixel 20.
    const QRect area(QPoint(int(code->x() * dpr), int(code->y() * dpr)),
                     QSize(int(code->width() * dpr), int(code->height() * dpr)));
    if (!frame.copy(area).save(png, "PNG")) {
        std::fprintf(stderr, "harlix-inspect: cannot write %s\n", qPrintable(png));
        return 1;
    }
    Json out = Json::object();
    // A text too long for a code has no version or module count, so both are null; the picture is
    // written all the same.
    out["version"] = code->tooLong() ? Json(nullptr) : Json(code->version());
    out["modules"] = code->tooLong() ? Json(nullptr) : Json(code->modules());
    out["tooLong"] = code->tooLong();
    std::printf("%s\n", dumpJson(out).toUtf8().constData());
    return 0;
}

}  // namespace

// Expects argv to start after the word `editor`. --language counts only in first place: it and its
// value are stepped over, so argv[0] is the subcommand again. With nothing after the language,
// argc is 0 and usage() answers.
int editorCommand(int argc, char** argv) {
    QLocale locale(QStringLiteral("en"));
    if (argc >= 2 && !std::strcmp(argv[0], "--language")) {
        locale = QLocale(QString::fromLocal8Bit(argv[1]));
        argc -= 2;
        argv += 2;
    }
    if (argc < 1) return usage();
    // Each handler gets the arguments after its own name, so its argv[0] is its first real
    // argument.
    if (!std::strcmp(argv[0], "creds")) return creds(argc - 1, argv + 1, locale);
    if (!std::strcmp(argv[0], "qr")) return qr(argc - 1, argv + 1, locale);
    if (!std::strcmp(argv[0], "sheet")) return editorSheetCommand(argc - 1, argv + 1, locale);
    if (!std::strcmp(argv[0], "show")) return editorShowCommand(argc - 1, argv + 1, locale);
    return usage();
}

}  // namespace harlix::inspect
