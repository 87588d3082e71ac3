#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harlix::service {

// One thing OpenVPN reads from a profile: a directive line, an inline block, or a line it would
// refuse (why says how).
struct OvpnEntry {
    enum class Kind { Directive, Block, Unreadable } kind = Kind::Directive;
    int line = 0;                     // where it starts, counted as OpenVPN counts lines
    std::vector<std::string> fields;  // a directive's fields, its name first
    std::string name;                 // a block's name, "ca" for <ca>
    std::string body;                 // a block's text as OpenVPN takes it
    bool closed = false;              // the block's closing tag was found
    bool exact = false;               // the body has no NUL and no cut line: written as is, read the same
    std::string why;
};

// The entries of a profile given with --config, read the way read_config_file and
// read_inline_file read a file: lines cut at OpenVPN's line size, a block opened by a line
// whose one field is "<name>" and ended by the first line that, leading blanks skipped, begins
// with "</name>" (letter case counts, anything may follow).
std::vector<OvpnEntry> ReadOvpnFile(std::string_view text);

// The entries of a <connection> block's body, read the way read_config_string reads it.
std::vector<OvpnEntry> ReadOvpnString(std::string_view text);

}  // namespace harlix::service
