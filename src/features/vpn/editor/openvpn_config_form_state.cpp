#include "features/vpn/editor/openvpn_config_form_state.h"

#include "features/vpn/editor/openvpn_credentials_sheet.h"

#include <algorithm>

#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

namespace harlix {

OpenVpnConfigFormState::OpenVpnConfigFormState(config_builder::ManualConfig& config, QString sourceUri,
                                               std::shared_ptr<OpenVpnCredentialStore> store, Strings strings,
                                               QObject* parent)
    : QAbstractListModel(parent),
      config_(&config),
      sourceUri_(std::move(sourceUri)),
      store_(std::move(store)),
      strings_(std::move(strings)),
      name_(config.remark) {
    rebuild();
    auto refreshing = refreshCreds();  // runs on by itself; the model is its context
    (void)refreshing;
}

int OpenVpnConfigFormState::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant OpenVpnConfigFormState::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
        case kindRole:
            return r.kind;
        case nameRole:
            return r.name;
        case labelRole:
            return r.label;
        case textRole:
            return r.text;
        case hintRole:
            return r.hint;
        case errorRole:
            return r.error;
        default:
            return {};
    }
}

QHash<int, QByteArray> OpenVpnConfigFormState::roleNames() const {
    return {{kindRole, "kind"}, {nameRole, "name"}, {labelRole, "label"},
            {textRole, "text"}, {hintRole, "hint"}, {errorRole, "error"}};
}

void OpenVpnConfigFormState::reload(config_builder::ManualConfig& config) {
    config_ = &config;
    name_ = config.remark;
    rebuild();
}

void OpenVpnConfigFormState::sync() { config_->remark = name_; }

void OpenVpnConfigFormState::setName(const QString& text) {
    if (text == name_) return;
    name_ = text;
    sync();
    const auto at = std::find_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.kind == "field"; });
    if (at != rows_.end()) {
        at->text = name_;
        const QModelIndex i = index(int(at - rows_.begin()));
        Q_EMIT dataChanged(i, i, {textRole});
    }
    Q_EMIT edited();
}

void OpenVpnConfigFormState::rebuild() {
    std::vector<Row> rows;
    const std::optional<OpenVpnProfile>& profile = config_->openVpnProfile();
    const std::optional<QString> problem = profile ? profile->validationError() : std::nullopt;
    if (!profile || problem)
        rows.push_back(
            {"problem", "ovpn", strings_.t("openVpnBadProfile"), problem.value_or(QString()), {}, {}});
    rows.push_back({"field", "name", strings_.t("name"), name_, {}, {}});
    if (profile && profile->needsAuth() && !sourceUri_.isEmpty()) {
        const QString line = creds_ == CredsState::saved     ? strings_.t("ovpnCredsSaved")
                             : creds_ == CredsState::missing ? strings_.t("ovpnCredsMissing")
                                                             : QString();
        rows.push_back({"creds", "creds", strings_.t("ovpnCredsTile"), line, {}, {}});
    }
    if (profile) {
        const QString server = strings_.t("cfgSecServer");
        const auto add = [&](const char* key, const QString& value) {
            rows.push_back({"summary", QString::fromLatin1(key), server, value, {}, {}});
        };
        const std::optional<OpenVpnRemote> primary = profile->primary();
        if (!profile->host().isEmpty()) add("remote", profile->host());
        if (profile->port() > 0) add("port", QString::number(profile->port()));
        add("proto", primary && !primary->proto.isEmpty() ? primary->proto : profile->proto());
        add("dev", profile->dev());
        if (!profile->dataCiphers().isEmpty())
            add("data-ciphers", profile->dataCiphers().join(QLatin1Char(':')));
        else if (profile->cipher() && !profile->cipher()->isEmpty())
            add("cipher", *profile->cipher());
        if (profile->authDigest() && !profile->authDigest()->isEmpty()) add("auth", *profile->authDigest());
        if (profile->tunMtu()) add("tun-mtu", QString::number(*profile->tunMtu()));
        if (profile->mssfix()) add("mssfix", QString::number(*profile->mssfix()));
    }
    rows.push_back(
        {"raw", "ovpnText", QStringLiteral(".ovpn"), config_->ovpnText, strings_.t("cfgSingboxNote"), {}});
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QCoro::Task<void> OpenVpnConfigFormState::refreshCreds() {
    if (sourceUri_.isEmpty() || !store_) co_return;
    QPointer<OpenVpnConfigFormState> self(this);
    const QString link = sourceUri_;
    const std::optional<OpenVpnProfile> profile = config_->openVpnProfile();
    auto store = store_;
    auto resolving = store->resolve(link, profile);
    const bool known = (co_await resolving).has_value();
    if (!self) co_return;
    creds_ = known ? CredsState::saved : CredsState::missing;
    rebuild();
}

QCoro::Task<void> OpenVpnConfigFormState::editCreds(QPointer<QQuickItem> context) {
    if (sourceUri_.isEmpty() || !store_) co_return;
    QPointer<OpenVpnConfigFormState> self(this);
    auto showing = OpenVpnCredentialsSheet::show(context, store_, sourceUri_, strings_);
    co_await showing;
    if (!self) co_return;
    auto refreshing = refreshCreds();
    co_await refreshing;
}

void OpenVpnConfigFormState::openCreds(QQuickItem* context) {
    auto editing = editCreds(QPointer<QQuickItem>(context));
    (void)editing;
}

}  // namespace harlix
