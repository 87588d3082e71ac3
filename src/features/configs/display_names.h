#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace harlix {

// Short, clean display names from untrusted texts (headers, file names, hosts, fragments,
// remarks). Pure; bad input gives the empty text. Lengths count UTF-16 code units.

// Control characters and runs of white space become one space; trimmed; at most 40 units, 39
// when the 40th would open a surrogate pair (a lone half would not survive saving).
QString tidyName(const QString& name);

// A response header made readable: "base64:" values decoded (empty when they do not decode),
// UTF-8 that arrived as Latin-1 repaired, anything else trimmed.
QString decodeHeaderTitle(const QString& value);

// The file name of a Content-Disposition header without its last extension, or empty; the
// extended form (filename*=) wins over the plain one.
QString filenameFromDisposition(const QString& header);

// A readable name from a URL's host: service labels and common endings dropped, the last label
// in capitalised words; an IP host unchanged.
QString subNameFromHost(const QString& url);

// A name carried inside a link: its fragment, else a remarks-like query parameter.
std::optional<QString> subNameFromLink(const QString& url);

// A group name for a batch of imported configurations: their common name prefix, else the
// server when it is a host name, else empty.
QString groupNameFromImport(const QStringList& names, const QString& server);

}  // namespace harlix
