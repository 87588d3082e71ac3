// harlix-inspect tabstrip [--rtl] [--window W]: the section strip's geometry, one JSON object a
// line. {"widths": [label px], "leads": [px or null]} or {"labels": [text], "leads": ...} (measured
// in the theme's font) lays the pills out: {"widths", "starts", "content"}; then {"v": value}
// places the capsule and the pills at the pager's value, mirrored with --rtl:
// {"capsule": [left, right], "pills": [[x, w]...], "ensure": the strip's scroll offset for the
// pill nearest v}. --window is the window's width (360), which caps a pill and is the viewport.
#include "tools/inspect/commands.h"

#include "data/models/json.h"
#include "design/tolmar_fonts.h"
#include "features/vpn/blocks/tab_strip_geometry.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace harlix::inspect {

namespace {

// Thrown for a line that cannot be answered. The command's loop turns it into an {"error"} line
// and goes on with the next one.
struct Refused {
    std::string why;
};

// Absent or null "leads" give an empty list, while a null inside the list keeps its place as an
// empty entry: [12, null] becomes two entries, so later leads stay matched to their pills.
std::vector<std::optional<double>> leadsOf(const Json& in) {
    std::vector<std::optional<double>> out;
    const auto l = in.find("leads");
    if (l == in.end() || l->is_null()) return out;
    if (!l->is_array()) throw Refused{"\"leads\" must be a list"};
    for (const Json& e : *l) {
        if (e.is_null())
            out.emplace_back();
        else if (e.is_number())
            out.emplace_back(e.get<double>());
        else
            throw Refused{"a lead is a number or null"};
    }
    return out;
}

// Shows the layout's own widths, which can be smaller than the ones given once measure has capped
// them.
Json layoutJson(const TabStripLayout& l) {
    return {{"widths", l.widths}, {"starts", l.starts}, {"content", l.content}};
}

// Answers one line. A layout line replaces layout and sets laid; a "v" line only reads them, so
// one layout serves many values until the next replaces it. "v" is looked for first and wins when
// a line also has widths or labels.
Json answer(const std::string& line, TabStripLayout& layout, bool& laid, bool rtl, double window) {
    const std::optional<Json> in = parseJson(QByteArray::fromStdString(line));
    if (!in || !in->is_object()) throw Refused{"not a JSON object"};
    if (const auto v = in->find("v"); v != in->end()) {
        if (!v->is_number()) throw Refused{"\"v\" must be a number"};
        if (!laid) throw Refused{"no widths or labels yet"};
        const double value = v->get<double>();
        const TabCapsule cap = TabStripGeometry::capsule(layout, value);
        // Mirroring moves the capsule but keeps its width, so the right edge is found from the
        // placed left one: a capsule from 10 to 50 that lands at 250 is printed as [250, 290].
        const double capX = TabStripGeometry::physX(cap.left, cap.right - cap.left, layout.content, rtl);
        Json pills = Json::array();
        for (size_t i = 0; i < layout.widths.size(); ++i) {
            pills.push_back({TabStripGeometry::physX(layout.starts[i], layout.widths[i], layout.content, rtl),
                             layout.widths[i]});
        }
        // Worked out from the unmirrored layout, so --rtl does not change it. No target is printed
        // as null.
        const std::optional<double> ensure =
            TabStripGeometry::ensureTarget(layout, TabStripGeometry::nearestIndex(layout, value), window);
        return {{"capsule", {capX, capX + (cap.right - cap.left)}},
                {"pills", pills},
                {"ensure", ensure ? Json(*ensure) : Json(nullptr)}};
    }
    std::vector<double> widths;
    if (const auto w = in->find("widths"); w != in->end()) {
        if (!w->is_array()) throw Refused{"\"widths\" must be a list of numbers"};
        for (const Json& e : *w) {
            if (!e.is_number()) throw Refused{"\"widths\" must be a list of numbers"};
            widths.push_back(e.get<double>());
        }
    } else if (const auto l = in->find("labels"); l != in->end()) {
        if (!l->is_array()) throw Refused{"\"labels\" must be a list of texts"};
        QStringList labels;
        for (const Json& e : *l) {
            if (!e.is_string()) throw Refused{"\"labels\" must be a list of texts"};
            labels.append(QString::fromStdString(e.get<std::string>()));
        }
        // The family is known to Qt because the command installs the fonts before it reads any
        // line.
        const QFont font =
            TabStripGeometry::labelFont(QFont(QString::fromLatin1(TolmarFonts::kText)), 1.0, false);
        widths = TabStripGeometry::labelWidths(labels, font);
    } else {
        throw Refused{"give \"widths\", \"labels\" or \"v\""};
    }
    // leadsOf throws before the assignment, so a line with bad leads leaves the previous layout in
    // force.
    layout = TabStripGeometry::measure(widths, leadsOf(*in), window);
    laid = true;
    return layoutJson(layout);
}

}  // namespace

int tabstripCommand(int argc, char** argv) {
    bool rtl = false;
    double window = 360;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rtl") {
            rtl = true;
        } else if (a == "--window" && i + 1 < argc) {
            char* end = nullptr;
            window = std::strtod(argv[++i], &end);
            // strtod stops at the first character it cannot use, so "360px" leaves end on the p
            // and is refused, as are 0 and -5.
            if (!end || *end || window <= 0) {
                std::fprintf(stderr, "tabstrip: --window takes a positive width\n");
                return 2;
            }
        } else {
            std::fprintf(stderr,
                         "usage: harlix-inspect tabstrip [--rtl] [--window W] < LINES\n"
                         "  {\"widths\"|\"labels\", \"leads\"} -> {\"widths\", \"starts\", \"content\"}\n"
                         "  {\"v\"} -> {\"capsule\", \"pills\", \"ensure\"}\n");
            return 2;
        }
    }
    // Lets the command run without a display, yet respects a platform already chosen. It must come
    // before QGuiApplication, which reads the variable when built.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QGuiApplication app(qargc, qargv);
    TolmarFonts::install();
    // Both live across lines, as a "v" line relies on an earlier layout.
    TabStripLayout layout;
    bool laid = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Json out;
        try {
            out = answer(line, layout, laid, rtl, window);
        } catch (const Refused& r) {
            out = {{"error", r.why}};
        }
        std::printf("%s\n", dumpJson(out).toUtf8().constData());
        // Flushed after each answer, so a caller on a pipe can read it before sending the next
        // line.
        std::fflush(stdout);
    }
    // Refused lines show up only in the output; the exit code stays 0.
    return 0;
}

}  // namespace harlix::inspect
