#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harlix::test {

// Pictures of QR codes made by the real tools: Debian's qrencode writes the code, ImageMagick's
// convert turns it into other formats, rotates it, adds noise or sets it into a larger picture.
// Each returns the empty text on success, else what the tool said.

// A PNG of `text` (its bytes exactly, line breaks included) at `module` pixels a module.
std::string qrencodePng(const std::filesystem::path& out, const std::string& text, int module = 6,
                        const std::vector<std::string>& options = {});

// "convert ARGS..." (ImageMagick 6).
std::string imageMagick(const std::vector<std::string>& args);

}  // namespace harlix::test
