/*
 * Runs qrencode and convert as child programs and reduces each result to one text, empty when the
 * exit code is 0.
 */
#include "support/qr_pictures.h"

#include "support/net_namespace.h"

namespace harlix::test {

namespace {

std::string failure(const RunResult& r, const std::string& what) {
    if (r.code == 0) return {};
    // Exit code 1 from convert gives "convert exited 1: " followed by its errors and then its
    // output.
    return what + " exited " + std::to_string(r.code) + ": " + r.errors + r.output;
}

}  // namespace

std::string qrencodePng(const std::filesystem::path& out, const std::string& text, int module,
                        const std::vector<std::string>& options) {
    std::vector<std::string> args = {"qrencode", "-t",        "PNG", "-s", std::to_string(module),
                                     "-o",       out.string()};
    args.insert(args.end(), options.begin(), options.end());
    // The text is handed over apart from the arguments, so it cannot be taken for an option.
    return failure(runProgram(args, text), "qrencode");
}

std::string imageMagick(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"convert"};
    line.insert(line.end(), args.begin(), args.end());
    return failure(runProgram(line), "convert");
}

}  // namespace harlix::test
