/*
 * Shows the add flow's prompts, toasts and picture picker, and hands their answers back through
 * coroutines. The context item is held weakly, so the prompt and the toast check it before they
 * use its QML engine. The naming prompt leaves its answer in a reply object, and the coroutine
 * reads it once the prompt is destroyed, so a prompt closed without an answer still ends the wait.
 */
#include "features/vpn/add/quick_add_presenter.h"

#include "design/surfaces_overlays.h"
#include "features/logs/log_buffer.h"
#include "features/vpn/editor/openvpn_credentials_sheet.h"
#include "vpn_core/measure/ping_cancel_token.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace harlix {

QuickAddPresenter::QuickAddPresenter(QPointer<QQuickItem> context,
                                     std::shared_ptr<OpenVpnCredentialStore> credentials,
                                     std::function<Strings()> strings, PickImage pickImage)
    : context_(std::move(context)),
      credentials_(std::move(credentials)),
      strings_(std::move(strings)),
      pickImage_(std::move(pickImage)) {}

QCoro::Task<std::optional<QString>> QuickAddPresenter::promptName(QString initial) {
    QQuickItem* context = context_.data();
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine || !context->window()) co_return std::nullopt;
    const Strings strings = strings_();
    QQuickItem* overlay = context->window()->contentItem();
    // Loaded synchronously, because readiness is tested right below and nothing waits for a later
    // load.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Vpn/Add/AddNamePrompt.qml")),
                            QQmlComponent::PreferSynchronous);
    QObject* made = component.isReady() ? component.createWithInitialProperties(
                                              {{QStringLiteral("parent"), QVariant::fromValue(overlay)},
                                               {QStringLiteral("initial"), initial},
                                               {QStringLiteral("title"), strings.t(u"nameConfig")},
                                               {QStringLiteral("okText"), strings.t(u"save")},
                                               {QStringLiteral("cancelText"), strings.t(u"cancel")}},
                                              qmlContext(context))
                                        : nullptr;
    if (!made) {
        appLog(LogLevel::error, QStringLiteral("add sheet: the name prompt: ") + component.errorString());
        co_return std::nullopt;
    }
    // An object created from C++ refuses QML's destroy() unless it is handed to the JavaScript
    // side, and the wait below ends only when the prompt is destroyed. The parent set next keeps
    // the garbage collector from taking it while it is open.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
    made->setParent(overlay);
    // The coroutine holds the reply across the wait. It is also the receiver of both connections,
    // so they end with it.
    auto reply = std::make_shared<AddPromptReply>();
    CompletionSignal gone;
    QObject::connect(made, SIGNAL(answered(QString)), reply.get(), SLOT(take(QString)));
    // The prompt destroys itself once it has closed, however it closed (or its window went).
    QObject::connect(made, &QObject::destroyed, reply.get(), [gone]() mutable { gone.complete(); });
    // Opened only after both connections exist, so neither an early answer nor an early end is
    // missed.
    QMetaObject::invokeMethod(made, "open");
    auto waiting = gone.wait();
    co_await waiting;
    // None means the prompt went without answering; an empty string is an answer of its own.
    const std::optional<QString> text = reply->text;
    co_return text;
}

QCoro::Task<void> QuickAddPresenter::askCredentials(QString link) {
    if (!credentials_) co_return;
    auto showing = OpenVpnCredentialsSheet::show(context_, credentials_, link, strings_());
    co_await showing;
}

void QuickAddPresenter::snack(QString key, QString text) {
    Q_UNUSED(key);
    QQuickItem* context = context_.data();
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine) return;
    // The toast is a singleton of each engine, so it is looked up through the context's engine.
    auto* toast = engine->singletonInstance<TolmarToast*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarToast"));
    if (toast) toast->show(context, text);
}

QCoro::Task<std::optional<QString>> QuickAddPresenter::pickImageFile() {
    if (!pickImage_) co_return std::nullopt;
    auto picking = pickImage_(TvStrings(strings_().locale()).tvT(QStringLiteral("shellQrImage")));
    std::optional<QString> path = co_await picking;
    co_return path;
}

}  // namespace harlix
