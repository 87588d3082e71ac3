#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <map>

#include "core/l10n/strings.h"
#include "features/vpn/editor/sub_form_model.h"

namespace harlix {

namespace config_builder {
class ManualConfig;
}

// The WireGuard and AmneziaWG sub-form as rows: the intro banner with its paste chip, the name,
// the sections "this device", "server peer" and AmneziaWG, and the link-or-.conf pills. Every
// edit goes straight into the record the protocol form owns, which outlives this model.
// Row names: "name", the record's WireGuard field names ("wgPrivateKey", "address", "port", ...),
// the AmneziaWG names ("jc" ... "i5"), the pill group "wgFormat" and the section keys
// "cfgWgInterface", "cfgWgPeer" and "cfgWgAwg".
class WireguardConfigFormState : public SubFormModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the protocol form")

public:
    WireguardConfigFormState(config_builder::ManualConfig& config, Strings strings,
                             QObject* parent = nullptr);

    // The record anew (the form was reseeded): every field takes its value; the open flags stay.
    void reload(config_builder::ManualConfig& config);
    // The twelve text fields into the record as typed; the AmneziaWG values are already there.
    void sync();

    // The user's actions. Each answers false, changing nothing, when its target is not on screen.
    Q_INVOKABLE bool setText(const QString& name, const QString& text);
    // Clipboard text into a field with a paste button: trimmed once; an empty result changes nothing.
    Q_INVOKABLE bool paste(const QString& name, const QString& clipboard);
    Q_INVOKABLE bool pasteFromClipboard(const QString& name);
    // group "wgFormat"; value "uri" or "ini", or a pill's label.
    Q_INVOKABLE bool pick(const QString& group, const QString& value);
    Q_INVOKABLE bool toggleSection(const QString& key);
    // A whole WireGuard link or .conf text becomes the configuration; toasts either way. False
    // when the text holds no WireGuard profile.
    Q_INVOKABLE bool pasteConf(const QString& clipboard);
    Q_INVOKABLE bool pasteConfFromClipboard();

    bool interfaceOpen() const { return openInterface_; }
    bool peerOpen() const { return openPeer_; }
    bool awgOpen() const { return openAwg_; }

private:
    void seed();
    void rebuild();
    void touch();
    QString* textFor(const QString& name);

    config_builder::ManualConfig* config_;
    std::map<QString, QString> texts_;  // the twelve fields by row name, as typed
    std::map<QString, QString> awg_;    // AmneziaWG name -> text, as typed
    bool openInterface_ = true;
    bool openPeer_ = true;
    bool openAwg_ = false;
};

}  // namespace harlix
