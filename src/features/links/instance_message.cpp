/*
 * Turns a launch request into the framed JSON that passes between two instances, and the JSON body
 * back into a request. Encoding adds the length prefix, but decoding expects it already removed,
 * which the server does after the whole frame has arrived.
 */
#include "features/links/instance_message.h"

#include "data/models/json.h"

#include <QtEndian>

namespace harlix {

QByteArray encodeHandover(const LaunchRequest& request) {
    Json doc = Json::object();
    doc["link"] = request.link ? Json(toStd(*request.link)) : Json();
    doc["quickConnect"] = request.quickConnect;
    doc["method"] = request.quit ? kQuitMethod : kActivatedMethod;
    const QByteArray body = dumpJson(doc).toUtf8();
    QByteArray out(4, '\0');
    // The prefix counts the body alone: a 62-byte body gets the bytes 00 00 00 3E, and the frame
    // is 66 bytes long.
    qToBigEndian(static_cast<std::uint32_t>(body.size()), out.data());
    return out + body;
}

// Absent fields keep their defaults: no link, no quick connect, an empty method. Unknown fields
// are ignored. `why` is written only on failure.
std::optional<InstanceMessage> decodeHandover(const QByteArray& body, QString& why) {
    const std::optional<Json> parsed = parseJson(body);
    if (!parsed || !parsed->is_object()) {
        why = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const Json& doc = *parsed;
    LaunchRequest request;
    if (auto it = doc.find("link"); it != doc.end() && !it->is_null()) {
        if (!it->is_string()) {
            why = QStringLiteral("\"link\" is not a text");
            return std::nullopt;
        }
        request.link = QString::fromStdString(it->get<std::string>());
    }
    if (auto it = doc.find("quickConnect"); it != doc.end()) {
        if (!it->is_boolean()) {
            why = QStringLiteral("\"quickConnect\" is not a boolean");
            return std::nullopt;
        }
        request.quickConnect = it->get<bool>();
    }
    QString method;
    if (auto it = doc.find("method"); it != doc.end()) {
        if (!it->is_string()) {
            why = QStringLiteral("\"method\" is not a text");
            return std::nullopt;
        }
        method = QString::fromStdString(it->get<std::string>());
    }
    // Quit has no field of its own in the JSON; the method name alone carries it.
    request.quit = method == QLatin1String(kQuitMethod);
    return InstanceMessage{std::move(request), std::move(method)};
}

}  // namespace harlix
