/*
 * Turns the classifier's verdict and lists of texts into JSON, so that the commands printing them
 * share one format.
 */
#include "tools/inspect/add_verdict_json.h"

namespace harlix::inspect {

Json textsJson(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(toStd(s));
    return out;
}

// Has the same keys for every kind of verdict, with unused texts left as they are in the verdict.
// The derived name is computed here, not stored.
Json verdictJson(const AddVerdict& v) {
    return Json{{"kind", toStd(addKindName(v.kind))},
                {"count", v.count},
                {"url", toStd(v.url)},
                {"dnsUri", toStd(v.dnsUri)},
                {"linkName", toStd(v.linkName)},
                {"hostName", toStd(v.hostName)},
                {"names", textsJson(v.names)},
                {"firstServer", toStd(v.firstServer)},
                {"protocols", textsJson(v.protocols)},
                {"links", textsJson(v.links)},
                {"derivedName", toStd(v.derivedName())}};
}

}  // namespace harlix::inspect
