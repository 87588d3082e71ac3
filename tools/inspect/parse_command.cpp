/*
 * Reads stdin to its end as one UTF-8 text, has it parsed in a single call and prints the profiles
 * as one indented JSON array in the parser's order. If there are none it prints an empty array and
 * still returns 0.
 */
#include "tools/inspect/commands.h"

#include "vpn_core/model/proxy_profile_json.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace harlix::inspect {

// Every profile parseSubscription gives for stdin, with the identity keys of its source text.
int parseCommand(int argc, char**) {
    if (argc != 0) {
        std::fprintf(stderr, "usage: harlix-inspect parse < INPUT\n");
        return 2;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const QString body = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    Json out = Json::array();
    for (const ProxyProfile& p : ConfigParser::parseSubscription(body)) {
        Json item = profileToJson(p);
        // Both keys come from the raw source text, not from the JSON fields already in the item.
        item["connKey"] = toStd(connKey(p.raw));
        item["serverKey"] = toStd(serverKey(p.raw));
        out.push_back(std::move(item));
    }
    const std::string text = toStd(dumpJson(out, 2));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace harlix::inspect
