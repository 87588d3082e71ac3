#include "features/vpn/editor/config_qr_sheet.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

#include "design/surfaces_overlays.h"
#include "features/logs/log_buffer.h"

namespace harlix {

ConfigQrSheetState::ConfigQrSheetState(QPointer<QQuickItem> context, QString uri, QString remark,
                                       Strings strings, QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      uri_(std::move(uri)),
      remark_(std::move(remark)),
      strings_(std::move(strings)) {}

void ConfigQrSheetState::copy() {
    QGuiApplication::clipboard()->setText(uri_);
    if (!context_ || !context_->window()) return;
    QQmlEngine* engine = qmlEngine(context_);
    if (!engine) return;
    if (auto* toast =
            engine->singletonInstance<TolmarToast*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarToast")))
        toast->show(context_, strings_.t("copied"));
}

QCoro::Task<void> showConfigQr(QPointer<QQuickItem> context, QString uri, QString remark, Strings strings) {
    if (!context || !context->window()) co_return;
    QQmlEngine* engine = qmlEngine(context);
    if (!engine) co_return;
    auto state =
        std::make_unique<ConfigQrSheetState>(context, std::move(uri), std::move(remark), std::move(strings));
    // The component stays with the state, which outlives the sheet.
    auto* body = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Vpn/Editor/ConfigQrSheet.qml")), state.get());
    if (!body->isReady()) {
        appLog(LogLevel::error, QStringLiteral("QR sheet: ") + body->errorString());
        co_return;
    }
    auto* sheets = engine->singletonInstance<TolmarSheets*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarSheets"));
    // The body has its state before the sheet opens, so that the sheet rises to its height.
    QObject* sheet = sheets ? sheets->show(body, context, false,
                                           {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}})
                            : nullptr;
    if (!sheet) co_return;
    ConfigQrSheetState* watched = state.get();
    QObject::connect(sheet, &QObject::destroyed, watched, [watched] { Q_EMIT watched->sheetGone(); });
    auto gone = qCoro(watched, &ConfigQrSheetState::sheetGone);
    co_await gone;
}

}  // namespace harlix
