#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harlix::service {

// Standard base64 with padding; line breaks are skipped. On failure error says where.
std::optional<std::string> decodeBase64(std::string_view text, std::string& error);
std::string encodeBase64(std::string_view bytes);

}  // namespace harlix::service
