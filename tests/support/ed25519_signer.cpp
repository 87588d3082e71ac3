/*
 * Makes an Ed25519 key in a temporary folder with the openssl program and uses it to sign messages
 * and wrap them in a small JSON envelope. The constructor must succeed first: signing reads the
 * private key file it leaves behind. Signing passes its input and output through two fixed file
 * names in that folder, so calls on one object must not overlap.
 */
#include "support/ed25519_signer.h"

#include <fstream>
#include <sstream>

#include "support/net_namespace.h"

namespace harlix::test {

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

Ed25519Signer::Ed25519Signer() {
    const auto key = dir_ / "key.pem";
    const auto pub = dir_ / "pub.der";
    if (RunResult r = runProgram({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key.string()});
        r.code != 0) {
        error_ = "openssl genpkey: " + r.errors;
        return;
    }
    if (RunResult r = runProgram(
            {"openssl", "pkey", "-in", key.string(), "-pubout", "-outform", "DER", "-out", pub.string()});
        r.code != 0) {
        error_ = "openssl pkey: " + r.errors;
        return;
    }
    // The DER form ends with the raw 32-byte key.
    const std::string der = readFile(pub);
    // An Ed25519 key in DER is 44 bytes, a 12-byte header and then the key, so the cut below
    // starts at 12. The check keeps the subtraction from wrapping on an empty or cut file.
    if (der.size() < 32) {
        error_ = "short public key";
        return;
    }
    publicKey_ = base64(der.substr(der.size() - 32));
}

std::string Ed25519Signer::sign(const std::string& message) const {
    const auto in = dir_ / "message";
    const auto out = dir_ / "signature";
    // The temporary stream closes at the end of this statement, so openssl finds the whole message
    // on disk.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << message;
    // With the old signature gone, a run that writes nothing gives an empty string instead of the
    // previous call's signature.
    std::filesystem::remove(out);
    runProgram({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", (dir_ / "key.pem").string(), "-in",
                in.string(), "-out", out.string()});
    return readFile(out);
}

// The signature covers the raw payload bytes, not their base64 text. The alg goes in without JSON
// escaping, so it must not hold quotes or backslashes.
std::string Ed25519Signer::envelope(const std::string& payload, const std::string& alg) const {
    std::string text = "{";
    if (!alg.empty()) text += "\"alg\": \"" + alg + "\", ";
    return text + "\"payload\": \"" + base64(payload) + "\", \"sig\": \"" + base64(sign(payload)) + "\"}";
}

std::string Ed25519Signer::base64(const std::string& bytes) {
    static const char* const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap on short input. Afterwards none, one
    // or two bytes are left.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    // One byte left gives two characters and two pads: "M" is 0x4D, v is 0x4D0000, the indexes are
    // 19 and 16, and the result is "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace harlix::test
