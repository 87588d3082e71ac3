#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "vpn_core/measure/openvpn_static_key.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/openvpn_profile.h"

namespace harlix {

// How a profile's server is reached without credentials; tcpHandshake is first, unsupported last.
enum class OpenVpnProbeKind { tcpHandshake, udpPlain, udpTlsAuth, udpTlsCrypt, unsupported };

// What a datagram from the server is to a probe.
enum class OpenVpnReplyVerdict {
    notOurs,     // not a server hard reset
    unverified,  // a server hard reset whose protection does not verify with the profile's key
    ok,
};

// The HMAC digests of OpenVPN's tls-auth that the probe can compute.
enum class OpenVpnDigest { md5, sha1, sha224, sha256, sha384, sha512 };

struct OpenVpnProbePlan;

// Times an OpenVPN server's answer to the first packet of a session, the client hard reset of
// the control channel (P_CONTROL_HARD_RESET_CLIENT_V2), protected with the profile's own tls-auth
// or tls-crypt key. A TCP remote is timed by its connect alone. Runs on the event-loop thread;
// failures are PingResult errors, nothing raises.
class OpenVpnPing {
public:
    // The control channel's protection: the packet a probe sends and the judgement of a reply.
    class _Wrap {
    public:
        virtual ~_Wrap() = default;
        virtual QByteArray clientHardReset(QByteArrayView sessionId, quint32 packetId,
                                           quint32 netTime) const = 0;
        virtual OpenVpnReplyVerdict classify(QByteArrayView reply) const = 0;

        // Opcode 8 (P_CONTROL_HARD_RESET_SERVER_V2) or 2 (its V1).
        static bool isServerHardResetOpcode(QByteArrayView reply);
        static QByteArray be32(quint32 value);

    protected:
        // Opcode byte and session id: the first 9 bytes of every control packet.
        static QByteArray _head(QByteArrayView sessionId);
        // Acknowledgement count and message packet id of a first packet.
        static QByteArray _zeros() { return QByteArray(5, '\0'); }
    };

    class _PlainWrap final : public _Wrap {
    public:
        QByteArray clientHardReset(QByteArrayView sessionId, quint32 packetId,
                                   quint32 netTime) const override;
        OpenVpnReplyVerdict classify(QByteArrayView reply) const override;
    };

    // tls-auth: an HMAC over the packet with its packet id and time moved to the front.
    class _TlsAuthWrap final : public _Wrap {
    public:
        // No key direction: both sides use the first HMAC key.
        _TlsAuthWrap(OpenVpnStaticKey key, OpenVpnDigest digest, std::optional<int> keyDirection);

        QByteArray clientHardReset(QByteArrayView sessionId, quint32 packetId,
                                   quint32 netTime) const override;
        OpenVpnReplyVerdict classify(QByteArrayView reply) const override;

        OpenVpnDigest digest() const { return digest_; }
        int direction() const { return direction_; }
        bool bidirectional() const { return bidirectional_; }
        int tagLength() const { return tagLength_; }

    private:
        QByteArray _hmac(int keyIndex, QByteArrayView a, QByteArrayView b, QByteArrayView c) const;

        OpenVpnStaticKey key_;
        OpenVpnDigest digest_;
        int direction_;
        bool bidirectional_;
        int tagLength_;
    };

    // tls-crypt: HMAC-SHA-256 over header and plaintext, AES-256-CTR with the tag as counter block.
    class _TlsCryptWrap final : public _Wrap {
    public:
        explicit _TlsCryptWrap(OpenVpnStaticKey key) : key_(std::move(key)) {}

        QByteArray clientHardReset(QByteArrayView sessionId, quint32 packetId,
                                   quint32 netTime) const override;
        OpenVpnReplyVerdict classify(QByteArrayView reply) const override;

        // AES-256 in counter mode from the initial block iv (16 bytes); encrypts and decrypts.
        static QByteArray _ctr(QByteArrayView key, QByteArrayView iv, QByteArrayView data);

    private:
        OpenVpnStaticKey key_;
    };

    static QCoro::Task<PingResult> probeConfigText(QString text, std::chrono::milliseconds timeout);
    static QCoro::Task<PingResult> probe(OpenVpnProfile profile, std::chrono::milliseconds timeout);
    static OpenVpnProbePlan planFor(const OpenVpnProfile& profile);

    static std::optional<OpenVpnDigest> _digestFor(const QString& name);
    static int _digestLength(OpenVpnDigest digest);
    // One hard-reset exchange, re-sent once at half the time when unanswered.
    static QCoro::Task<PingResult> _udpProbe(OpenVpnProbePlan plan, std::chrono::milliseconds timeout);
    static QCoro::Task<PingResult> _tcpProbe(OpenVpnProbePlan plan, std::chrono::milliseconds timeout);
    // No early exit, so the time taken tells nothing of where a tag differs.
    static bool _constantTimeEquals(QByteArrayView a, QByteArrayView b);
    // Bytes from the cryptographic random source (session ids).
    static QByteArray _rng(int bytes);
};

// Immutable once made by OpenVpnPing::planFor.
struct OpenVpnProbePlan {
    OpenVpnProbeKind kind = OpenVpnProbeKind::unsupported;
    QString host;
    int port = 0;
    std::optional<QString> reason;  // why the profile cannot be measured
    std::shared_ptr<const OpenVpnPing::_Wrap> wrap;
};

}  // namespace harlix
