/*
 * Builds the first packet of an OpenVPN session and judges the server's answer under three kinds
 * of control channel protection: none, an HMAC, or an HMAC with encryption. Each variant pairs
 * clientHardReset with classify, and both rely on the same byte offsets, so a layout change has to
 * be made in both. The keyed variants check the opcode first, then the length, then the tag. A
 * failed HMAC or cipher call yields an empty array, which the tag comparison in classify turns
 * into unverified.
 */
#include "vpn_core/measure/openvpn_ping.h"

#include "platform/openssl_lifetime.h"

#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

namespace {

// The opcode sits in the upper five bits of the byte and the key id in the lower three: 7 << 3 is
// 0x38.
constexpr char kClientHardResetV2 = 7 << 3;  // key id 0
// Holds only for an 8-byte session id; _head appends whatever length it is given, so callers must
// pass exactly 8 bytes.
constexpr int kHeadLength = 9;               // opcode byte and session id
constexpr int kTimeFieldsLength = 8;         // packet id and net time
constexpr int kCryptTagLength = 32;

const EVP_MD* evpDigest(OpenVpnDigest digest) {
    switch (digest) {
        case OpenVpnDigest::md5:
            return EVP_md5();
        case OpenVpnDigest::sha1:
            return EVP_sha1();
        case OpenVpnDigest::sha224:
            return EVP_sha224();
        case OpenVpnDigest::sha256:
            return EVP_sha256();
        case OpenVpnDigest::sha384:
            return EVP_sha384();
        case OpenVpnDigest::sha512:
            return EVP_sha512();
    }
    // Only a value outside the enum gets here, since the switch covers all six digests.
    return EVP_sha1();
}

// Returns an empty array on failure. The buffer fits the largest digest and is cut to the length
// HMAC reports, such as 20 bytes for SHA-1.
QByteArray hmac(const EVP_MD* md, const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(md, key.constData(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()), out,
             &length) == nullptr) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray joined(QByteArrayView a, QByteArrayView b, QByteArrayView c = {}) {
    QByteArray out;
    out.reserve(a.size() + b.size() + c.size());
    out.append(a).append(b).append(c);
    return out;
}

}  // namespace

bool OpenVpnPing::_Wrap::isServerHardResetOpcode(QByteArrayView reply) {
    if (reply.isEmpty()) return false;
    // The cast comes before the shift because char may be signed: 0x80 would otherwise give -16
    // instead of 16. A first byte of 0x40 gives opcode 8.
    const int opcode = static_cast<unsigned char>(reply.at(0)) >> 3;
    return opcode == 8 || opcode == 2;
}

// Big-endian, filled from the last byte backwards: 0x01020304 becomes 01 02 03 04.
QByteArray OpenVpnPing::_Wrap::be32(quint32 value) {
    QByteArray out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
    return out;
}

QByteArray OpenVpnPing::_Wrap::_head(QByteArrayView sessionId) {
    QByteArray head(1, kClientHardResetV2);
    head.append(sessionId);
    return head;
}

// Without protection there is no place for a packet id or time, so both are ignored; the packet is
// 9 + 5 = 14 bytes.
QByteArray OpenVpnPing::_PlainWrap::clientHardReset(QByteArrayView sessionId, quint32, quint32) const {
    return _head(sessionId) + _zeros();
}

OpenVpnReplyVerdict OpenVpnPing::_PlainWrap::classify(QByteArrayView reply) const {
    return isServerHardResetOpcode(reply) ? OpenVpnReplyVerdict::ok : OpenVpnReplyVerdict::notOurs;
}

// A missing direction is stored as 0, which is right for sending. bidirectional_ keeps it apart
// from an explicit 0, because the two differ on receipt: explicit 0 verifies with HMAC key 1, a
// missing direction with key 0.
OpenVpnPing::_TlsAuthWrap::_TlsAuthWrap(OpenVpnStaticKey key, OpenVpnDigest digest,
                                        std::optional<int> keyDirection)
    : key_(std::move(key)),
      digest_(digest),
      direction_(keyDirection.value_or(0)),
      bidirectional_(!keyDirection.has_value()),
      tagLength_(_digestLength(digest)) {}

QByteArray OpenVpnPing::_TlsAuthWrap::_hmac(int keyIndex, QByteArrayView a, QByteArrayView b,
                                            QByteArrayView c) const {
    // The key is as long as the digest: 20 bytes of the 64-byte slice for SHA-1, the whole slice
    // for SHA-512.
    return hmac(evpDigest(digest_), key_.hmacKey(keyIndex, tagLength_), joined(a, b, c));
}

QByteArray OpenVpnPing::_TlsAuthWrap::clientHardReset(QByteArrayView sessionId, quint32 packetId,
                                                      quint32 netTime) const {
    const QByteArray head = _head(sessionId);
    const QByteArray times = be32(packetId) + be32(netTime);
    const QByteArray rest = _zeros();
    // OpenVPN signs the packet with its packet id and time moved in front of the head.
    const QByteArray tag = _hmac(direction_ == 1 ? 1 : 0, times, head, rest);
    // The wire order differs from the signed order: the tag follows the head and the time fields
    // come after it. With SHA-1 that makes 9 + 20 + 8 + 5 = 42 bytes.
    return head + tag + times + rest;
}

OpenVpnReplyVerdict OpenVpnPing::_TlsAuthWrap::classify(QByteArrayView reply) const {
    if (!isServerHardResetOpcode(reply)) return OpenVpnReplyVerdict::notOurs;
    // Keeps the slices below within the reply, as QByteArrayView requires. With SHA-1 the minimum
    // is 20 + 9 + 8 = 37 bytes, at which rest is empty.
    if (reply.size() < tagLength_ + kHeadLength + kTimeFieldsLength) return OpenVpnReplyVerdict::unverified;
    const QByteArrayView head = reply.first(kHeadLength);
    const QByteArrayView tag = reply.sliced(kHeadLength, tagLength_);
    const QByteArrayView times = reply.sliced(kHeadLength + tagLength_, kTimeFieldsLength);
    const QByteArrayView rest = reply.sliced(kHeadLength + tagLength_ + kTimeFieldsLength);
    // The server signs with the half the client does not: the same one when there is no direction.
    const int receiveKey = (bidirectional_ || direction_ == 1) ? 0 : 1;
    const QByteArray expected = _hmac(receiveKey, times, head, rest);
    return _constantTimeEquals(expected, tag) ? OpenVpnReplyVerdict::ok : OpenVpnReplyVerdict::unverified;
}

// Counter mode XORs the data with a key stream, so the encrypting calls also decrypt. Returns an
// empty array on a bad key or iv size or an OpenSSL error.
QByteArray OpenVpnPing::_TlsCryptWrap::_ctr(QByteArrayView key, QByteArrayView iv, QByteArrayView data) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // OpenSSL reads 32 key bytes and 16 iv bytes through bare pointers, so the sizes have to be
    // checked here.
    if (!ctx || key.size() != 32 || iv.size() < 16) return {};
    // One spare block of room; the mode adds no padding, so 5 bytes in give 5 bytes out once
    // truncated.
    QByteArray out(data.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + written, &tail) != 1) {
        return {};
    }
    out.truncate(written + tail);
    return out;
}

QByteArray OpenVpnPing::_TlsCryptWrap::clientHardReset(QByteArrayView sessionId, quint32 packetId,
                                                       quint32 netTime) const {
    // The header travels in clear but is covered by the tag. The tag must be computed before
    // encryption, since its first 16 bytes are the counter block. The packet comes to 17 + 32 + 5
    // = 54 bytes.
    const QByteArray header = _head(sessionId) + be32(packetId) + be32(netTime);
    const QByteArray plain = _zeros();
    // The client sends with the second half of the key and reads with the first.
    const QByteArray tag = hmac(EVP_sha256(), key_.hmacKey(1, kCryptTagLength), header + plain);
    return header + tag + _ctr(key_.cipherKey(1), QByteArrayView(tag).first(16), plain);
}

OpenVpnReplyVerdict OpenVpnPing::_TlsCryptWrap::classify(QByteArrayView reply) const {
    if (!isServerHardResetOpcode(reply)) return OpenVpnReplyVerdict::notOurs;
    const int headerLength = kHeadLength + kTimeFieldsLength;
    // At least 17 + 32 + 1 = 50 bytes, so that there is some ciphertext to decrypt.
    if (reply.size() < headerLength + kCryptTagLength + 1) return OpenVpnReplyVerdict::unverified;
    const QByteArrayView header = reply.first(headerLength);
    const QByteArrayView tag = reply.sliced(headerLength, kCryptTagLength);
    // Decryption precedes verification because the tag covers the plaintext. A wrong key gives
    // other bytes here, and the comparison below then fails.
    const QByteArray plain =
        _ctr(key_.cipherKey(0), tag.first(16), reply.sliced(headerLength + kCryptTagLength));
    const QByteArray expected = hmac(EVP_sha256(), key_.hmacKey(0, kCryptTagLength), joined(header, plain));
    return _constantTimeEquals(expected, tag) ? OpenVpnReplyVerdict::ok : OpenVpnReplyVerdict::unverified;
}

// Case and hyphens do not matter: "SHA-256" and "sha256" give the same digest. An unknown name
// gives none.
std::optional<OpenVpnDigest> OpenVpnPing::_digestFor(const QString& name) {
    const QString n = name.toLower().remove(QLatin1Char('-'));
    if (n == QLatin1String("md5")) return OpenVpnDigest::md5;
    if (n == QLatin1String("sha1")) return OpenVpnDigest::sha1;
    if (n == QLatin1String("sha224")) return OpenVpnDigest::sha224;
    if (n == QLatin1String("sha256")) return OpenVpnDigest::sha256;
    if (n == QLatin1String("sha384")) return OpenVpnDigest::sha384;
    if (n == QLatin1String("sha512")) return OpenVpnDigest::sha512;
    return std::nullopt;
}

int OpenVpnPing::_digestLength(OpenVpnDigest digest) { return EVP_MD_get_size(evpDigest(digest)); }

bool OpenVpnPing::_constantTimeEquals(QByteArrayView a, QByteArrayView b) {
    // Also rejects the empty array left by a failed HMAC, which the loop would otherwise accept
    // without comparing a byte.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray OpenVpnPing::_rng(int bytes) {
    QByteArray out(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), bytes) != 1) {
        // If OpenSSL's generator fails, the operating system's source fills every byte, so the
        // result has the requested length either way.
        for (char& c : out) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return out;
}

}  // namespace harlix
