// harlix-inspect editor show: the real editor sheet over a window on the display, opened on
// stdin's text; once it has closed, what Save handed over.
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "data/models/json.h"
#include "features/vpn/editor/advanced_config_editor_sheet.h"
#include "tools/inspect/commands.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

namespace harlix::inspect {

// Opens the editor in a real window and leaves it to the person at the display; there are no
// scripted steps. It returns 0 whether or not anything was saved, so a caller has to look at
// `saved`.
int editorShowCommand(int argc, char** argv, const QLocale& locale) {
    QString remark;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--remark") && i + 1 < argc) {
            remark = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: harlix-inspect editor [--language L] show [--remark NAME] < TEXT\n");
            return 2;
        }
    }
    // Reads to the end of input before any window appears, so the editor opens on the complete
    // text.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};

    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    // Same rule as makeGuiApp(), and like there it has to precede the application object.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(appArgc, appArgv);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.setTitle(QStringLiteral("Harlix editor"));
    window.resize(440, 860);
    QQmlComponent component(&engine);
    // The page colour under the sheet, as the app's screens have.
    component.setData("import QtQuick\nimport Harlix.Design\nRectangle { color: TolmarTokens.background }\n",
                      QUrl(QStringLiteral("qrc:/inspect-editor-show.qml")));
    // Null if the QML fails to load, for instance when Harlix.Design cannot be imported;
    // errorString() then says why. Declared after engine and window, so it is destroyed before
    // them.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        std::fprintf(stderr, "harlix-inspect: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    // The size set above is a plain value, not a binding, so both window signals have to renew it.
    // Passing the root as context drops the connections when it is destroyed, which happens before
    // the window goes.
    QObject::connect(&window, &QQuickWindow::widthChanged, root.get(), [&] { root->setSize(window.size()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, root.get(),
                     [&] { root->setSize(window.size()); });
    window.show();

    const Strings strings(locale);
    AppStorage storage;
    auto store = std::make_shared<OpenVpnCredentialStore>(storage);
    // Runs on while the loop below handles events; `root`, `store` and `strings` stay alive until
    // after it.
    auto task = showAdvancedConfigEditor(QPointer<QQuickItem>(root.get()),
                                         QString::fromUtf8(input.data(), qsizetype(input.size())), remark,
                                         store, strings);
    // The sheet closes through its own buttons; a window closed under it ends the command too.
    while (!task.isReady() && window.isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Stays empty if the window was closed first. The task is waited for only when ready, since
    // nobody could then finish an open sheet and the wait would not end.
    std::optional<AdvancedConfigEditorState::Saved> saved;
    if (task.isReady()) saved = QCoro::waitFor(std::move(task));

    Json out = Json::object();
    out["saved"] = saved ? Json{{"link", saved->link.toStdString()}, {"remark", saved->remark.toStdString()}}
                         : Json(nullptr);
    std::printf("%s\n", dumpJson(out).toUtf8().constData());
    // Output to a pipe is buffered, so this lets a reader have the result while the store is still
    // settling.
    std::fflush(stdout);
    if (storage.store()) QCoro::waitFor(storage.store()->settled());
    return 0;
}

}  // namespace harlix::inspect
