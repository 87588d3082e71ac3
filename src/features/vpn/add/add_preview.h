#pragma once

#include "core/l10n/strings.h"
#include "features/configs/add_input.h"
#include "features/configs/custom_config.h"
#include "features/configs/subscription.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace harlix {

// What the dialog's preview line says about a verdict, and whether the text is in the app already.
struct AddPreview {
    AddKind kind = AddKind::none;
    QString headline;
    QString detailText;
    // None: nothing is a duplicate. Empty: every parsed link is imported. Else the id of the stored
    // subscription with the same URL.
    std::optional<QString> duplicateOf;
};

// The links of one published imported state, made once per state object: the dialog asks at
// every edit and the list may hold thousands.
class ImportedLinkSet {
public:
    const QSet<QString>& of(const std::shared_ptr<const ImportedState>& state);

private:
    std::shared_ptr<const ImportedState> made_;
    QSet<QString> links_;
};

AddPreview previewFor(const AddVerdict& verdict, const QSet<QString>& importedLinks,
                      const std::vector<Subscription>& subscriptions, const Strings& strings);

// A protocol's member name as people write it; any other name unchanged.
QString protoDisplayName(const QString& typeName);

// The host of a link as drawn: empty when it does not parse.
QString previewHost(const QString& link);

}  // namespace harlix
