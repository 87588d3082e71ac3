#pragma once

#include "core/system_proxy/system_proxy.h"

#include <QString>
#include <QStringList>

namespace harlix {

class GnomeProxySettings;

// The user's proxy settings of the desktop (GNOME's org.gnome.system.proxy through GSettings),
// described in a snapshot with the members Windows gives its per-connection options:
//   "backend"  "gnome"
//   "flags"    1 direct, +2 proxy server, +4 configuration script, +8 automatic detection
//   "server"   "host:port", or "http=host:port;https=…;ftp=…;socks=…" when they differ; or null
//   "bypass"   the ignore-hosts joined with ";", or null
//   "pac"      the configuration script URL, or null
//   "gnome"    every key apply writes, as the user had it (null for a key at its default):
//              "autoconfig-url", "ignore-hosts", "use-same-proxy", "mode",
//              "http": {"host", "port", "use-authentication"}, "https", "ftp", "socks": {"host", "port"}
// Restore writes the "gnome" member back exactly; a snapshot without it is written from the
// four Windows members as far as they say.
// The calls run on the caller's thread: GSettings objects stay with one thread, and the local
// backends answer at once.
class WindowsSystemProxy final : public SystemProxy {
public:
    QCoro::Task<std::optional<Json>> capture() override;
    QCoro::Task<bool> apply(QString host, int port) override;
    QCoro::Task<void> restore(Json snapshot) override;

    // The snapshot names a proxy server in use on this machine.
    static bool isLocalProxy(const Json& snapshot);
    // The 22 entries that apply exempts, in Windows's grammar, joined with ";".
    static QString bypassList();
    // One bypass entry in GNOME's grammar: "10.*" is "10.0.0.0/8", "192.168.*" "192.168.0.0/16".
    static QString _gnomeHost(const QString& entry);
    // The entries apply writes to ignore-hosts.
    static QStringList _gnomeIgnoreHosts();

private:
    static Json _capture(const GnomeProxySettings& settings);
};

}  // namespace harlix
