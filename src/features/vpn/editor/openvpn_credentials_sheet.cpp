/*
 * Runs one credentials sheet from start to result as a coroutine: it reads what the store holds
 * for a link, shows a form filled with it, waits until the sheet object is destroyed, then writes
 * or removes the store entry by the form's outcome. The form lives in the coroutine frame and has
 * to outlive the sheet, which works on it from QML and whose end is reported through it. The store
 * is not changed from here while the sheet is up.
 */
#include "features/vpn/editor/openvpn_credentials_sheet.h"

#include <QCoro/QCoroSignal>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "design/surfaces_overlays.h"
#include "features/logs/log_buffer.h"
#include "features/vpn/editor/credentials_form_state.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

namespace harlix {

namespace {

// Opens the sheet over `context` with `form` in it; null when it cannot be shown.
QObject* openSheet(QQuickItem* context, CredentialsFormState* form) {
    QQmlEngine* engine = qmlEngine(context);
    if (!engine) return nullptr;
    // The component stays with the form, which outlives the sheet.
    auto* body = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Vpn/Editor/OpenVpnCredentialsSheet.qml")), form);
    // A component from the resources loads synchronously, so one that is not ready here has failed
    // and there is nothing to wait for.
    if (!body->isReady()) {
        appLog(LogLevel::error, QStringLiteral("credentials sheet: ") + body->errorString());
        return nullptr;
    }
    auto* sheets = engine->singletonInstance<TolmarSheets*>(qmlTypeId("Harlix.Design", 1, 0, "TolmarSheets"));
    if (!sheets) return nullptr;
    // The body has its form before the sheet opens, so that the sheet rises to its height.
    return sheets->show(body, context, true, {{QStringLiteral("form"), QVariant::fromValue(form)}});
}

}  // namespace

QCoro::Task<bool> OpenVpnCredentialsSheet::show(QPointer<QQuickItem> context,
                                                std::shared_ptr<OpenVpnCredentialStore> store, QString link,
                                                Strings strings) {
    auto reading = store->read(link);
    const std::optional<OpenVpnCredentials> stored = co_await reading;
    // A stored entry wins; only without one is the form filled from what inlineOf finds in the
    // link's own profile.
    const std::optional<OpenVpnCredentials> initial =
        stored ? stored : OpenVpnCredentialStore::inlineOf(OpenVpnCredentialStore::_profileOf(link));
    // Checked after the read, because the item can be destroyed or leave its window while the
    // coroutine is suspended.
    if (!context || !context->window()) co_return false;

    // The flag tells whether the store had an entry, which the initial values alone cannot show,
    // as they may come from the link.
    auto form = std::make_unique<CredentialsFormState>(initial, stored.has_value(), std::move(strings));
    QPointer<QObject> sheet = openSheet(context, form.get());
    if (!sheet) co_return false;
    QObject::connect(form.get(), &CredentialsFormState::closeRequested, sheet, [sheet] {
        if (sheet) QMetaObject::invokeMethod(sheet, "close");
    });
    // The sheet destroys itself once it has closed, however it closed (or its window went).
    CredentialsFormState* state = form.get();
    QObject::connect(sheet, &QObject::destroyed, state, [state] { Q_EMIT state->sheetGone(); });
    auto gone = qCoro(state, &CredentialsFormState::sheetGone);
    // The outcome is read only after this wait, when the sheet can no longer change it.
    co_await gone;

    switch (form->outcome()) {
        case CredentialsFormState::Outcome::save: {
            const OpenVpnCredentials credentials = *form->saved();
            auto writing = store->write(link, credentials);
            if (!co_await writing) {
                appLog(LogLevel::error,
                       QStringLiteral("OpenVPN credentials could not be saved to the store"));
                co_return false;
            }
            co_return true;
        }
        // The result is false whether or not the removal worked; a failure shows only in the log.
        case CredentialsFormState::Outcome::clear: {
            auto removing = store->remove(link);
            if (!co_await removing)
                appLog(LogLevel::error,
                       QStringLiteral("OpenVPN credentials could not be removed from the store"));
            co_return false;
        }
        case CredentialsFormState::Outcome::none:
            break;
    }
    co_return false;
}

}  // namespace harlix
