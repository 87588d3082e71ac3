#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace harlix {

// The process's table from host name (as written in the URL) to the IPv4 address its
// connections go to. Only the endpoint manager changes it; pinned clients read it for every new
// connection. Used on the UI thread only, so it has no lock.
class EndpointPins {
public:
    static std::optional<QString> ipFor(const QString& host);
    static void setOne(const QString& host, const QString& address);
    static void removeOne(const QString& host);
    static void replaceAll(const QMap<QString, QString>& pins);  // empties the table first
    static QMap<QString, QString> all();
};

}  // namespace harlix
