/*
 * Answers each JSON line on standard input with one JSON line holding the badges a row would show.
 * The look options are read first, because they settle the locale the texts are built from. Every
 * line that is not blank is then parsed, checked field by field, turned into RowBadges and
 * printed. Nothing is carried from one line to the next, so a refused line yields an error object
 * and reading goes on.
 */
#include "tools/inspect/blocks_look_options.h"
#include "tools/inspect/commands.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "data/models/json.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/row_badges.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect blocks row [--look dark|light ACCENT PALETTE] [--language NAME]\n"
                 "  reads {\"uri\", \"ping\": ms|null, \"pinging\", \"stall\": text|null} lines, prints the "
                 "row's badges\n");
    return 2;
}

// HexArgb gives "#aarrggbb" and mid(1) drops the hash, so opaque red prints as FFFF0000. An
// invalid colour prints as null.
Json colour(const QColor& c) {
    if (!c.isValid()) return nullptr;
    return c.name(QColor::HexArgb).toUpper().mid(1).toStdString();
}

Json textOrNull(const QString& t) { return t.isEmpty() ? Json(nullptr) : Json(t.toStdString()); }

Json badgesJson(const RowBadges& b) {
    return {{"label", b.label.toStdString()},
            {"color", colour(b.color)},
            {"glyph", b.glyph ? Json(protoGlyphKindName(*b.glyph).toStdString()) : Json(nullptr)},
            {"host", textOrNull(b.host)},
            {"slot", b.slotName().toStdString()},
            {"pingText", textOrNull(b.pingText)},
            {"pingColor", colour(b.pingColor)},
            {"cellText", textOrNull(b.cellText)},
            {"tooltip", textOrNull(b.tooltip)}};
}

// One input line's badges, or the reason it cannot be read.
Json answer(const std::string& line, const Strings& strings) {
    const std::optional<Json> in = parseJson(QByteArray::fromStdString(line));
    if (!in || !in->is_object()) return {{"error", "not a JSON object"}};
    const std::optional<QString> uri = stringAt(*in, "uri");
    if (!uri) return {{"error", "\"uri\" must be a text"}};
    // A missing "ping" and a null one both leave this empty. A fraction such as 12.5 is refused.
    std::optional<int> ping;
    if (const auto p = in->find("ping"); p != in->end() && !p->is_null()) {
        if (!p->is_number_integer()) return {{"error", "\"ping\" must be a whole number or null"}};
        ping = p->get<int>();
    }
    bool pinging = false;
    // Unlike "ping" and "stall", a null is refused here; only leaving the key out gives false.
    if (const auto p = in->find("pinging"); p != in->end()) {
        if (!p->is_boolean()) return {{"error", "\"pinging\" must be true or false"}};
        pinging = p->get<bool>();
    }
    std::optional<QString> stall;
    if (const auto s = in->find("stall"); s != in->end() && !s->is_null()) {
        if (!s->is_string()) return {{"error", "\"stall\" must be a text or null"}};
        stall = toQ(s->get<std::string>());
    }
    return badgesJson(RowBadges::of(*uri, ping, pinging, stall, strings));
}

}  // namespace

int blocksRowCommand(int argc, char** argv) {
    QLocale locale;
    if (!readLookOptions(argc, argv, locale)) return usage();
    const Strings strings(locale);
    std::string line;
    while (std::getline(std::cin, line)) {
        // A line of blanks, or the lone carriage return of a CRLF file, gets no answer at all.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::printf("%s\n", dumpJson(answer(line, strings)).toUtf8().constData());
        // A piped stdout is buffered in blocks, so without the flush a program waiting for this
        // answer before it sends its next line would hang.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace harlix::inspect
