/*
 * Splits a profile line into fields with a state machine that goes byte by byte, and joins fields
 * back into a line. SplitOvpnLine takes quotes and backslashes away, so callers judge the bare
 * values; JoinOvpnFields adds the quoting those values need to be read as single fields again.
 * Nothing is kept between calls.
 */
#include "service/ovpn_fields.h"

namespace harlix::service {

namespace {

// The end of the line counts as a blank too, so the last field ends there.
bool blankOrEnd(char c) { return c == '\0' || IsOvpnBlank(c); }

// An empty field is not plain: written without quotes it would vanish from the line and shift the
// fields after it.
bool plain(const std::string& field) {
    if (field.empty()) return false;
    for (char c : field) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '"' || c == '\'' || c == '\\' || c == '#' || c == ';')
            return false;
    }
    return true;
}

}  // namespace

bool IsOvpnBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

OvpnFields SplitOvpnLine(std::string_view line) {
    line = line.substr(0, line.find('\0'));  // OpenVPN reads the line as a C string
    enum class State { Initial, Quoted, Unquoted, SingleQuoted } state = State::Initial;
    OvpnFields r;
    auto refuse = [&](std::string why) {
        r.ok = false;
        r.fields.clear();
        r.error = std::move(why);
        return r;
    };
    std::string field;
    bool backslash = false;
    // Runs one step past the last byte with in as NUL, which is what ends an unquoted field that
    // reaches the end of the line.
    for (size_t i = 0;; ++i) {
        char in = i < line.size() ? line[i] : '\0';
        char out = '\0';
        if (!backslash && in == '\\' && state != State::SingleQuoted) {
            backslash = true;
        } else {
            bool done = false;
            if (state == State::Initial) {
                if (!blankOrEnd(in)) {
                    // A comment starts wherever a field would, even after a backslash.
                    if (in == ';' || in == '#') break;
                    if (!backslash && in == '"')
                        state = State::Quoted;
                    else if (!backslash && in == '\'')
                        state = State::SingleQuoted;
                    else {
                        out = in;
                        state = State::Unquoted;
                    }
                }
            } else if (state == State::Unquoted) {
                if (!backslash && blankOrEnd(in))
                    done = true;
                else
                    out = in;
            } else if (state == State::Quoted) {
                if (!backslash && in == '"')
                    done = true;
                else
                    out = in;
            } else if (in == '\'') {
                done = true;
            } else {
                out = in;
            }
            // A closing quote ends the field at once, with no blank needed: "a"b gives the two
            // fields a and b.
            if (done) {
                r.fields.push_back(std::move(field));
                field.clear();
                state = State::Initial;
            }
            if (backslash && out != '\0' && !(out == '\\' || out == '"' || blankOrEnd(out)))
                return refuse("bad backslash");
            backslash = false;
        }
        if (out != '\0') {
            // The size counts bytes after unquoting: 256 of them fit, and the next one refuses the
            // whole line.
            if (field.size() >= kOvpnFieldBytes) return refuse("field too long");
            field += out;
        }
        if (r.fields.size() >= kOvpnMaxFields || in == '\0') break;
    }
    if (state == State::Quoted) return refuse("no closing quotation");
    if (state == State::SingleQuoted) return refuse("no closing single quotation");
    if (state != State::Initial) return refuse("field does not end");
    // "--remote" becomes "remote", while a bare "--" is too short and stays.
    if (!r.fields.empty() && r.fields[0].size() >= 3 && r.fields[0].compare(0, 2, "--") == 0)
        r.fields[0].erase(0, 2);
    return r;
}

std::optional<std::string> JoinOvpnFields(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        if (f.find('\n') != std::string::npos || f.find('\0') != std::string::npos) return std::nullopt;
        if (!out.empty()) out += ' ';
        if (plain(f)) {
            out += f;
            continue;
        }
        out += '"';
        // Within double quotes a backslash or a double quote needs a backslash before it, so a"b
        // is written as "a\"b".
        for (char c : f) {
            if (c == '\\' || c == '"') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

}  // namespace harlix::service
