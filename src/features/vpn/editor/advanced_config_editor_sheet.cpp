#include "features/vpn/editor/advanced_config_editor_sheet.h"

#include <QCoro/QCoroSignal>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "design/surfaces_overlays.h"
#include "features/logs/log_buffer.h"

namespace harlix {

QCoro::Task<std::optional<AdvancedConfigEditorState::Saved>> showAdvancedConfigEditor(
    QPointer<QQuickItem> context, QString uri, QString remark, std::shared_ptr<OpenVpnCredentialStore> store,
    Strings strings) {
    if (!context || !context->window()) co_return std::nullopt;
    QQmlEngine* engine = qmlEngine(context);
    if (!engine) co_return std::nullopt;
    const QString title = strings.t("editConfig");
    auto state = std::make_unique<AdvancedConfigEditorState>(std::move(uri), std::move(remark), title,
                                                             std::move(store), std::move(strings));
    // The component stays with the state, which outlives the sheet.
    auto* body = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Vpn/Editor/AdvancedConfigEditorSheet.qml")),
        state.get());
    if (!body->isReady()) {
        appLog(LogLevel::error, QStringLiteral("editor sheet: ") + body->errorString());
        co_return std::nullopt;
    }
    auto* sheets = engine->singletonInstance<TolmarSheets*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarSheets"));
    // The body has its state before the sheet opens, so that the sheet rises to its height.
    QPointer<QObject> sheet =
        sheets ? sheets->show(body, context, true,
                              {{QStringLiteral("sheetState"), QVariant::fromValue(state.get())}})
               : nullptr;
    if (!sheet) co_return std::nullopt;
    AdvancedConfigEditorState* watched = state.get();
    const auto closeSheet = [sheet] {
        if (sheet) QMetaObject::invokeMethod(sheet, "close");
    };
    QObject::connect(watched, &AdvancedConfigEditorState::closeRequested, sheet, closeSheet);
    QObject::connect(watched, &AdvancedConfigEditorState::saved, sheet, closeSheet);
    // The sheet destroys itself once it has closed, however it closed (or its window went).
    QObject::connect(sheet, &QObject::destroyed, watched, [watched] { Q_EMIT watched->sheetGone(); });
    auto gone = qCoro(watched, &AdvancedConfigEditorState::sheetGone);
    co_await gone;
    const std::optional<AdvancedConfigEditorState::Saved> saved = state->lastSaved();
    co_return saved;
}

}  // namespace harlix
