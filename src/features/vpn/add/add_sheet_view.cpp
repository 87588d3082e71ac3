/*
 * Puts an AddSheetState on screen and keeps it alive for as long as its view exists.
 * showAddSheetFromScreen collects the stores and the presenter and passes them to showAddSheet,
 * which owns the state, builds the dialog or the bottom sheet around it and then waits for that
 * view to be destroyed. Close requests travel from the state to the view, and the view's
 * destruction travels back. The connections are made before start(), and dispose() comes after the
 * wait.
 */
#include "features/vpn/add/add_sheet_view.h"

#include "core/providers/providers.h"
#include "design/surfaces_overlays.h"
#include "features/logs/log_buffer.h"
#include "features/vpn/add/add_sheet_parts.h"
#include "features/vpn/add/image_file_dialog.h"
#include "features/vpn/add/quick_add_presenter.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "vpn_core/measure/ping_cancel_token.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace harlix {

namespace {

QUrl moduleFile(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Vpn/Add/") + QLatin1String(file));
}

// The desktop dialog over the window's content, or null.
QObject* openDialog(QQuickItem* context, AddSheetState* state) {
    QQmlEngine* engine = qmlEngine(context);
    QQuickItem* overlay = context->window()->contentItem();
    QQmlComponent component(engine, moduleFile("AddSheetDialog.qml"), QQmlComponent::PreferSynchronous);
    QObject* made = component.isReady() ? component.createWithInitialProperties(
                                              {{QStringLiteral("parent"), QVariant::fromValue(overlay)},
                                               {QStringLiteral("sheet"), QVariant::fromValue(state)}},
                                              qmlContext(context))
                                        : nullptr;
    if (!made) {
        appLog(LogLevel::error, QStringLiteral("add dialog: ") + component.errorString());
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
    // The parent keeps the garbage collector from taking the open dialog, and lets it go together
    // with the window's content.
    made->setParent(overlay);
    QMetaObject::invokeMethod(made, "open");
    return made;
}

// The bottom sheet through the design's sheets, or null. The body component stays with the state.
QObject* openSheet(QQuickItem* context, AddSheetState* state) {
    QQmlEngine* engine = qmlEngine(context);
    // Parented to the state because the sheet's content is made from it; it is freed with the
    // state, also on the early returns below.
    auto* body =
        new QQmlComponent(engine, moduleFile("AddSheetCard.qml"), QQmlComponent::PreferSynchronous, state);
    if (!body->isReady()) {
        appLog(LogLevel::error, QStringLiteral("add sheet: ") + body->errorString());
        return nullptr;
    }
    auto* sheets = engine->singletonInstance<TolmarSheets*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarSheets"));
    // The card is given its state before the sheet opens, so that the sheet rises to its height.
    QObject* sheet =
        sheets ? sheets->show(body, context, true, {{QStringLiteral("sheet"), QVariant::fromValue(state)}})
               : nullptr;
    if (!sheet) return nullptr;
    // Connected by name, since the card is a QML item whose signal has no C++ declaration here. It
    // covers closing asked for by the card itself; the state's own request is connected in
    // showAddSheet.
    if (auto* card = sheet->property("bodyItem").value<QQuickItem*>())
        QObject::connect(card, SIGNAL(closeRequested()), sheet, SLOT(close()));
    return sheet;
}

}  // namespace

QCoro::Task<void> showAddSheetFromScreen(ProviderContainer& container, AddSheetRequest request) {
    // Null when the screen has gone or is no visual item; then there is nothing to show the sheet
    // over.
    QPointer<QQuickItem> context = qobject_cast<QQuickItem*>(request.screen.data());
    if (!context) co_return;
    AddSheetParts parts = addSheetPartsOf(container);
    parts.presenter =
        std::make_shared<QuickAddPresenter>(context, parts.credentials, parts.strings,
                                            [](QString title) { return pickImageFileWithDialog(title); });
    auto showing = showAddSheet(context, std::move(parts),
                                AddSheetOptions{.manual = request.manual,
                                                .groupId = request.groupId,
                                                .asDialog = request.asDialog,
                                                .prefill = request.prefill});
    co_await showing;
}

QCoro::Task<void> showAddSheet(QPointer<QQuickItem> context, AddSheetParts parts, AddSheetOptions options) {
    if (!context || !context->window() || !qmlEngine(context)) co_return;
    // Read before `options` is moved into the state.
    const bool asDialog = options.asDialog;
    auto state = std::make_unique<AddSheetState>(std::move(parts), std::move(options));
    QPointer<QObject> view = asDialog ? openDialog(context, state.get()) : openSheet(context, state.get());
    // A view that could not be made was logged where it failed; the state is freed without having
    // been started.
    if (!view) co_return;
    CompletionSignal gone;
    // Destruction is the one event that every way of closing ends in, so the wait needs no other
    // signal.
    QObject::connect(view, &QObject::destroyed, state.get(), [gone]() mutable { gone.complete(); });
    QObject::connect(state.get(), &AddSheetState::closeRequested, view.data(), [view] {
        if (view) QMetaObject::invokeMethod(view, "close");
    });
    // Only now, so that a close request raised while starting already reaches the view.
    state->start();
    auto waiting = gone.wait();
    co_await waiting;
    // Before the state is freed at the end of this coroutine; work still running finds its
    // QPointer null afterwards.
    state->dispose();
}

}  // namespace harlix
