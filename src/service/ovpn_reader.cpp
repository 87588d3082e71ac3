#include "service/ovpn_reader.h"

#include <optional>

#include "service/ovpn_fields.h"

namespace harlix::service {

namespace {

// OpenVPN's OPTION_LINE_SIZE: the buffer of a line, its NUL included.
constexpr size_t kLineSize = 256;

std::string_view untilNul(std::string_view s) { return s.substr(0, s.find('\0')); }

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && IsOvpnBlank(s.front())) s.remove_prefix(1);
    return s;
}

bool opensBlock(const std::vector<std::string>& fields) {
    return fields.size() == 1 && !fields[0].empty() && fields[0].front() == '<' && fields[0].back() == '>';
}

// fgets over the text: at most size - 1 bytes, up to and with the first line feed.
class FileLines {
public:
    explicit FileLines(std::string_view text) : text_(text) {}
    bool next(size_t size, std::string_view& chunk) {
        if (pos_ >= text_.size()) return false;
        size_t end = std::min(text_.size(), pos_ + size - 1);
        size_t nl = text_.find('\n', pos_);
        if (nl != std::string_view::npos && nl < end) end = nl + 1;
        chunk = text_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// buf_parse over the text with '\n' as the delimiter: a line longer than the buffer loses the
// bytes at its cut (cut is set), a NUL ends a line, and the text's end gives no empty last line.
class StringLines {
public:
    explicit StringLines(std::string_view text) : text_(text) {}
    bool next(std::string& line, bool& cut) {
        std::string buf(kLineSize, '\0');
        bool eol = false;
        size_t n = 0;
        int c = 0;
        cut = false;
        do {
            c = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1;
            if (c < 0) eol = true;
            if (c <= 0 || c == '\n') c = 0;
            if (n >= kLineSize) {
                cut = true;
                break;
            }
            buf[n++] = static_cast<char>(c);
        } while (c != 0);
        buf[kLineSize - 1] = '\0';
        line = std::string(untilNul(buf));
        return !(eol && line.empty());
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

OvpnEntry unreadable(int line, std::string why) {
    OvpnEntry e;
    e.kind = OvpnEntry::Kind::Unreadable;
    e.line = line;
    e.why = std::move(why);
    return e;
}

OvpnEntry blockNamed(int line, const std::string& opener) {
    OvpnEntry e;
    e.kind = OvpnEntry::Kind::Block;
    e.line = line;
    e.name = opener.substr(1, opener.size() - 2);
    e.exact = true;
    return e;
}

// The steps both readers share for a line read outside a block: an unreadable line or a directive
// goes to entries, a blank line is skipped, and a block's opening comes back for the caller to read
// its body the way its own OpenVPN reader does.
std::optional<OvpnEntry> takeLine(std::vector<OvpnEntry>& entries, int at, std::string_view line) {
    OvpnFields parsed = SplitOvpnLine(line);
    if (!parsed.ok) {
        entries.push_back(unreadable(at, parsed.error));
        return std::nullopt;
    }
    if (parsed.fields.empty()) return std::nullopt;
    if (!opensBlock(parsed.fields)) {
        OvpnEntry e;
        e.line = at;
        e.fields = std::move(parsed.fields);
        entries.push_back(std::move(e));
        return std::nullopt;
    }
    return blockNamed(at, parsed.fields[0]);
}

}  // namespace

std::vector<OvpnEntry> ReadOvpnFile(std::string_view text) {
    std::vector<OvpnEntry> entries;
    FileLines lines(text);
    std::string_view chunk;
    int number = 0;
    // read_config_file's buffer holds one byte more than a line, so a full one shows as too long.
    while (lines.next(kLineSize + 1, chunk)) {
        int at = ++number;
        std::string_view line = untilNul(chunk);
        if (line.size() == kLineSize) {
            // OpenVPN stops at such a line; its rest is skipped here with it.
            entries.push_back(unreadable(at, "longer than OpenVPN reads"));
            while (chunk.back() != '\n' && lines.next(kLineSize + 1, chunk)) ++number;
            continue;
        }
        if (at == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        std::optional<OvpnEntry> opened = takeLine(entries, at, line);
        if (!opened) continue;
        OvpnEntry block = std::move(*opened);
        std::string close = "</" + block.name + ">";
        // read_inline_file's buffer is one byte smaller than read_config_file's.
        while (lines.next(kLineSize, chunk)) {
            ++number;
            std::string_view part = untilNul(chunk);
            if (skipBlanks(part).substr(0, close.size()) == close) {
                block.closed = true;
                break;
            }
            if (part.size() != chunk.size()) block.exact = false;
            block.body.append(part);
        }
        entries.push_back(std::move(block));
    }
    return entries;
}

std::vector<OvpnEntry> ReadOvpnString(std::string_view text) {
    std::vector<OvpnEntry> entries;
    StringLines lines(text);
    std::string line;
    bool cut = false;
    int number = 0;
    while (lines.next(line, cut)) {
        int at = ++number;
        if (cut) {
            entries.push_back(unreadable(at, "longer than OpenVPN reads"));
            continue;
        }
        std::optional<OvpnEntry> opened = takeLine(entries, at, line);
        if (!opened) continue;
        OvpnEntry block = std::move(*opened);
        std::string close = "</" + block.name + ">";
        // in_src_get gives each line back with a line feed when it fits.
        while (lines.next(line, cut)) {
            ++number;
            if (cut) block.exact = false;
            if (line.size() + 1 < kLineSize)
                line += '\n';
            else
                block.exact = false;  // its line feed is lost
            if (skipBlanks(line).substr(0, close.size()) == close) {
                block.closed = true;
                break;
            }
            block.body += line;
        }
        entries.push_back(std::move(block));
    }
    return entries;
}

}  // namespace harlix::service
