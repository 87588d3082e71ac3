/*
 * Keeps the selector's rows in step with three inputs: the locale, the stored mode and the running
 * proxy's information. Each setter and the information listener drop an unchanged value, store a
 * new one and call rebuild, which recomputes the rows and notifies QML. User actions go the other
 * way, out through signals, and a pick leaves the stored mode alone until the host sets it.
 */
#include "features/vpn/proxy_mode/proxy_mode_selector_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>

namespace harlix {

// Members initialise in declaration order, so locale_ is ready when strings_ reads it.
ProxyModeSelectorModel::ProxyModeSelectorModel(QObject* parent)
    : QObject(parent), locale_(QLocale().name()), strings_(ProxyStrings::of(locale_)) {
    info_ = proxyModeInfo().value();
    infoSub_ = proxyModeInfo().listen(this, [this](const std::optional<ProxyModeInfo>& info) {
        // The whole information is compared, so a change of the system proxy flag alone still
        // rebuilds the note, while the copied mark survives because the address is the same.
        if (info == info_) return;
        // A new address is not the one copied before.
        if (!info || !info_ || info->address() != info_->address()) copied_ = false;
        info_ = info;
        rebuild();
    });
    rebuild();
}

void ProxyModeSelectorModel::setLocale(const QString& locale) {
    if (locale == locale_) return;
    locale_ = locale;
    strings_ = ProxyStrings::of(locale);
    rebuild();
}

void ProxyModeSelectorModel::setMode(const QString& mode) {
    const std::optional<ConnectionMode> next = connectionModeFromName(mode);
    // An unknown name is ignored instead of falling back to a default mode.
    if (!next || *next == mode_) return;
    mode_ = *next;
    rebuild();
}

QVariantList ProxyModeSelectorModel::options() const {
    QVariantList out;
    for (const ModeOption& o : rows_.options)
        out.append(QVariantMap{{QStringLiteral("mode"), connectionModeName(o.mode)},
                               {QStringLiteral("icon"), o.icon},
                               {QStringLiteral("title"), o.title},
                               {QStringLiteral("subtitle"), o.subtitle},
                               {QStringLiteral("selected"), o.selected}});
    return out;
}

// An invalid QVariant reaches QML as undefined, which is how the view can tell that there is no
// address row.
QVariant ProxyModeSelectorModel::address() const {
    if (!rows_.address) return QVariant();
    const ModeAddressRow& a = *rows_.address;
    return QVariantMap{{QStringLiteral("label"), a.label}, {QStringLiteral("text"), a.text},
                       {QStringLiteral("copy"), a.copy},   {QStringLiteral("copied"), a.copied},
                       {QStringLiteral("note"), a.note},   {QStringLiteral("tone"), a.tone}};
}

void ProxyModeSelectorModel::pick(const QString& mode) {
    const std::optional<ConnectionMode> picked = connectionModeFromName(mode);
    // mode_ is not changed here. The selection moves when the host calls setMode, so a change the
    // host does not make leaves the old option marked.
    if (!picked || *picked == mode_) return;
    Q_EMIT modePicked(connectionModeName(*picked));
}

void ProxyModeSelectorModel::copyAddress() {
    if (!rows_.address) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(rows_.address->text);
    copied_ = true;
    // copied_ is not part of rows_, so notifying is enough and no rebuild is needed.
    Q_EMIT rowsChanged();
    Q_EMIT copiedToast(rows_.address->copied);
}

void ProxyModeSelectorModel::rebuild() {
    rows_ = modeRows(strings_, mode_, info_);
    Q_EMIT rowsChanged();
}

}  // namespace harlix
