#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "core/l10n/strings.h"
#include "features/vpn/editor/sub_form_model.h"

namespace harlix {

namespace config_builder {
class ManualConfig;
}

// The DNS sub-form as rows: the DNS-only warning, the name, the six transport pills, the
// resolver's host and port, the path for the two HTTPS transports, and the caption of accepted
// forms. The record keeps one address text and a port; this model splits the address for editing
// and composes it again into the record after every change.
// Row names: "name", "address" (the host), "port", "path", the pill group "dnsType".
class DnsConfigFormState : public SubFormModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the protocol form")

public:
    DnsConfigFormState(config_builder::ManualConfig& config, Strings strings, QObject* parent = nullptr);

    // The record anew: the name and the parts of its address.
    void reload(config_builder::ManualConfig& config);
    // The name as typed, the composed address and the port (the transport's default when the
    // port text is no number) into the record.
    void sync();

    // The user's actions. Each answers false, changing nothing, when its target is not on screen.
    Q_INVOKABLE bool setText(const QString& name, const QString& text);
    // Clipboard text into a field, trimmed once; an empty result changes nothing.
    Q_INVOKABLE bool paste(const QString& name, const QString& clipboard);
    // group "dnsType"; value "udp", "tcp", "tls", "quic", "https" or "h3", or a pill's label.
    Q_INVOKABLE bool pick(const QString& group, const QString& value);

    const QString& type() const { return type_; }
    // The address the fields make now: empty for an empty host, the host when no address can be made.
    QString composed() const;
    // "udp" -> 53, "tls" -> 853, "https" -> 443, ...
    static int defaultPort(const QString& type);

private:
    void decompose(const QString& address);
    bool hasPath() const;
    void rebuild();
    void touch();

    config_builder::ManualConfig* config_;
    QString name_;
    QString host_;
    QString port_;
    QString path_;
    QString type_ = QStringLiteral("udp");
};

}  // namespace harlix
