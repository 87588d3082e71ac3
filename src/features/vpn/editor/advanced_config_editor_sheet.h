#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <memory>
#include <optional>

#include "core/l10n/strings.h"
#include "features/vpn/editor/advanced_config_editor_state.h"

namespace harlix {

class OpenVpnCredentialStore;

// The editor sheet over the screen of `context`, opened on an entry's stored text and name.
// Completes when the sheet has closed: with the link and name of a Save (the sheet then closes
// itself; the caller stores them), or nothing when it was cancelled, dismissed or could not open.
QCoro::Task<std::optional<AdvancedConfigEditorState::Saved>> showAdvancedConfigEditor(
    QPointer<QQuickItem> context, QString uri, QString remark, std::shared_ptr<OpenVpnCredentialStore> store,
    Strings strings);

}  // namespace harlix
