/*
 * Rebuilds a profile from its parsed entries, keeping what the allow-list accepts and collecting a
 * note for what it drops or changes. FilterOvpn reads the text into entries, and writeEntries
 * turns them back into text, calling itself on the body of a <connection> block with the narrower
 * scope. One Notes object is passed through both levels, so its notes end up in a single list.
 * OvpnHasRemote uses the same readers but does no filtering.
 */
#include "service/ovpn_sanitizer.h"

#include <algorithm>

#include "service/ovpn_allow_list.h"
#include "service/ovpn_fields.h"
#include "service/ovpn_reader.h"

namespace harlix::service {

namespace {

// A written line must stay one line for OpenVPN: read_config_file refuses one of 256 bytes with
// its line feed, and read_config_string cuts one of 256 without it.
constexpr size_t kLongestLine = 254;

// Keeps notes in the order they first came up. Empty notes are ignored, so a verdict's note can be
// added without testing it.
class Notes {
public:
    void add(std::string note) {
        if (!note.empty() && std::find(notes_.begin(), notes_.end(), note) == notes_.end())
            notes_.push_back(std::move(note));
    }
    // Moves the list out, so it has to come after the last add.
    std::vector<std::string> take() { return std::move(notes_); }

private:
    std::vector<std::string> notes_;
};

// Looks only at directives of the entries it is given, not into <connection> bodies. A "setenv opt
// dev-type tun" counts as well.
bool setsDevTypeTun(const std::vector<OvpnEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const OvpnEntry& e) {
        if (e.kind != OvpnEntry::Kind::Directive) return false;
        std::vector<std::string> d = OvpnEffectiveFields(e.fields);
        return d.size() == 2 && d[0] == "dev-type" && d[1] == "tun";
    });
}

// Puts no line feed between body and closing tag: the body brings its own line ends, and one more
// would change it.
std::string blockText(const std::string& name, const std::string& body) {
    return "<" + name + ">\n" + body + "</" + name + ">\n";
}

// The blocks are written back byte for byte: OpenVPN cuts them into the same lines as before and
// none of those began with the closing tag, so it ends each block where it was read to end.
std::string writeEntries(const std::vector<OvpnEntry>& entries, OvpnScope scope, bool devTypeTun,
                         Notes& notes) {
    std::string out;
    for (const OvpnEntry& e : entries) {
        std::string where = scope == OvpnScope::Connection ? " inside <connection>" : "";
        switch (e.kind) {
            case OvpnEntry::Kind::Unreadable:
                // Inside <connection> the number counts from the first line of the block's body,
                // not from the top of the profile.
                notes.add("dropped line " + std::to_string(e.line) + where + ": " + e.why);
                break;
            case OvpnEntry::Kind::Directive: {
                OvpnVerdict v = JudgeOvpnDirective(e.fields, scope, devTypeTun);
                notes.add(v.note);
                if (!v.kept) break;
                std::optional<std::string> line = JoinOvpnFields(*v.kept);
                // The length is checked on the written form because quoting can lengthen a line:
                // the five bytes '"""' come back as the eight bytes "\"\"\"".
                if (!line || line->size() > kLongestLine) {
                    notes.add("dropped " + OvpnShownName(OvpnEffectiveFields(*v.kept)[0]) + where +
                              ": cannot be written as one line");
                    break;
                }
                out += *line + "\n";
                break;
            }
            case OvpnEntry::Kind::Block: {
                std::string shown = "<" + OvpnShownName(e.name) + "> block" + where;
                if (!OvpnBlockAllowed(e.name, scope)) {
                    notes.add("dropped " + shown);
                } else if (!e.closed) {
                    // An unclosed block ran to the end of the text, so everything after its
                    // opening line is dropped with it.
                    notes.add("dropped " + shown + ": no closing tag");
                } else if (!e.exact) {
                    notes.add("dropped " + shown + ": a NUL byte or a cut line");
                } else if (e.name == "connection") {
                    // The body is split into entries and judged again; copying it whole would let
                    // its directives past the allow-list.
                    std::string inner =
                        writeEntries(ReadOvpnString(e.body), OvpnScope::Connection, devTypeTun, notes);
                    if (inner.empty())
                        notes.add("dropped " + shown + ": nothing left in it");
                    else
                        out += blockText(e.name, inner);
                } else {
                    out += blockText(e.name, e.body);
                }
                break;
            }
        }
    }
    return out;
}

// Works on the entries as read, so true does not promise that the remote survives FilterOvpn.
// nested stops the search one level down.
bool namesServer(const std::vector<OvpnEntry>& entries, bool nested) {
    for (const OvpnEntry& e : entries) {
        if (e.kind == OvpnEntry::Kind::Directive) {
            std::vector<std::string> d = OvpnEffectiveFields(e.fields);
            if (d.size() >= 2 && d[0] == "remote") return true;
        } else if (!nested && e.kind == OvpnEntry::Kind::Block && e.name == "connection" && e.closed &&
                   namesServer(ReadOvpnString(e.body), true)) {
            return true;
        }
    }
    return false;
}

}  // namespace

SanitizedOvpn FilterOvpn(std::string_view profile) {
    std::vector<OvpnEntry> entries = ReadOvpnFile(profile);
    Notes notes;
    SanitizedOvpn r;
    // The whole profile is searched for dev-type first, since that line may stand after the
    // directive whose verdict depends on it.
    r.profile = writeEntries(entries, OvpnScope::Profile, setsDevTypeTun(entries), notes);
    r.notes = notes.take();
    return r;
}

std::string SanitizeOvpn(std::string_view profile) { return FilterOvpn(profile).profile; }

bool OvpnHasRemote(std::string_view profile) { return namesServer(ReadOvpnFile(profile), false); }

}  // namespace harlix::service
