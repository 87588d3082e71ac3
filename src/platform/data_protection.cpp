/*
 * Encrypts byte strings with AES-256-GCM under one key file and opens them again. Both protect()
 * and unprotect() get the key from key(), which reads the file on first use and caches it under a
 * mutex; only protect() may create it. The cipher work runs outside that mutex on a context local
 * to the call. Failures come back as a text instead of bytes.
 */
#include "platform/data_protection.h"

#include "platform/debug_console.h"
#include "platform/known_folders.h"
#include "platform/openssl_lifetime.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace harlix {

// Before anything in this file can use OpenSSL.
[[maybe_unused]] static const bool kOpenSslKept = keepOpenSslToTheEnd();

namespace {
// AES-256 takes a 32-byte key; 12 and 16 bytes are the usual GCM nonce and tag sizes. These
// lengths fix the blob layout, so changing one makes stored blobs unreadable.
constexpr int kKeyLen = 32;
constexpr int kIvLen = 12;
constexpr int kTagLen = 16;
constexpr int kMagicLen = 4;

// Reads errno when called, so it has to run before another system call can overwrite the failure.
QString errnoText(const QString& what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Creates each missing folder from the top down: "/a/b" tries "/a", then "/a/b". Starting at 1
// skips the empty part before the leading slash. Folders that already exist keep their mode.
bool mkdirs0700(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The key file is only used when it is the user's own regular file, reached without a link at
// its last step; an existing file with group or other bits is made owner-only.
std::optional<QByteArray> checkedKey(int fd, const QString& path, QString* error) {
    // The checks look at the open descriptor, not the path, so the file checked is the file read
    // even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = errnoText(QStringLiteral("key file ") + path);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("key file %1 is not a regular file").arg(path);
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        *error = QStringLiteral("key file %1 is owned by another user (uid %2)").arg(path).arg(st.st_uid);
        return std::nullopt;
    }
    if ((st.st_mode & 077) != 0) {
        // Keeps only the owner's bits: 0644 becomes 0600.
        if (::fchmod(fd, st.st_mode & 0700) != 0) {
            *error = errnoText(QStringLiteral("make key file %1 owner-only").arg(path));
            return std::nullopt;
        }
        dbg::print(dbg::storage, QStringLiteral("warning: key file %1 had mode %2; made it owner-only")
                                     .arg(path)
                                     .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    // One byte of room beyond the key exposes a file that is too long: it reads as 33 bytes and is
    // refused, just as a short one is.
    QByteArray key(kKeyLen + 1, '\0');
    const ssize_t n = ::read(fd, key.data(), key.size());
    if (n != kKeyLen) {
        *error = QStringLiteral("key file %1 is damaged").arg(path);
        return std::nullopt;
    }
    key.resize(kKeyLen);
    return key;
}

// A missing file is kept apart from a failed one because only a missing one may lead to a new key.
enum class Opened { ok, missing, failed };

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
Opened openKeyFile(const QString& path, std::optional<QByteArray>* key, QString* error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // Leaves the error text untouched; key() relies on that to tell a vanished file from a
        // refused one.
        if (errno == ENOENT) return Opened::missing;
        *error = errno == ELOOP ? QStringLiteral("key file %1 is a symbolic link").arg(path)
                                : errnoText(QStringLiteral("open key file ") + path);
        return Opened::failed;
    }
    *key = checkedKey(fd, path, error);
    ::close(fd);
    return *key ? Opened::ok : Opened::failed;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// OpenSSL keeps state per thread (its random generators above all) and frees it when the thread
// ends. A pool's worker counts as done before its thread has ended, so the process may already be
// in OpenSSL's exit cleanup, which does not wait for other threads, when the worker's release
// runs: the state leaks, or races the cleanup. Nothing is left with the thread between calls.
struct ThreadStateRelease {
    ThreadStateRelease() = default;
    ThreadStateRelease(const ThreadStateRelease&) = delete;
    ThreadStateRelease& operator=(const ThreadStateRelease&) = delete;
    // Runs on every way out of the scope, early error returns included.
    ~ThreadStateRelease() { OPENSSL_thread_stop(); }
};
}  // namespace

UserKeyProtection::UserKeyProtection(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString UserKeyProtection::defaultKeyFile(const KnownFolders& folders) {
    return folders.configHome() + QStringLiteral("/harlix/data.key");
}

std::optional<QByteArray> UserKeyProtection::key(bool create, QString* error) const {
    // Held through reading and creating the file, so threads sharing this object wait for the
    // first and then get its cached key.
    QMutexLocker lock(&mutex_);
    // Only success is cached. After a failure the next call tries the file again, while a cached
    // key hides later changes to the file.
    if (key_) return key_;
    std::optional<QByteArray> found;
    switch (openKeyFile(keyFile_, &found, error)) {
        case Opened::ok:
            key_ = found;
            return key_;
        case Opened::failed:
            return std::nullopt;
        case Opened::missing:
            break;
    }
    if (!create) {
        *error = QStringLiteral("no key file");
        return std::nullopt;
    }
    if (!mkdirs0700(QFileInfo(keyFile_).absolutePath())) {
        *error = errnoText(QStringLiteral("create key folder"));
        return std::nullopt;
    }
    QByteArray fresh(kKeyLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeyLen) != 1) {
        *error = QStringLiteral("no random bytes");
        return std::nullopt;
    }
    // Written whole under a name of its own, then linked to the key's name: link() never
    // replaces, so another process that made the key first wins and we use its key, and nobody
    // reads a key file that is still being written. A link planted at the name is refused,
    // never written through.
    const QByteArray path = QFile::encodeName(keyFile_);
    // The temporary name sits in the key's own folder because a hard link cannot cross file
    // systems. mkostemp() creates it for the owner only.
    QByteArray part = path + ".XXXXXX";
    const int fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(QStringLiteral("create key file ") + keyFile_);
        return std::nullopt;
    }
    // The bytes are synced before the key's name exists, so that name should not point at
    // unwritten data after a crash.
    const bool written = ::write(fd, fresh.constData(), kKeyLen) == kKeyLen && ::fsync(fd) == 0;
    // The text is built before close() and unlink(), which may change errno.
    const QString writeError = written ? QString() : errnoText(QStringLiteral("write key file ") + keyFile_);
    ::close(fd);
    if (!written) {
        ::unlink(part.constData());
        *error = writeError;
        return std::nullopt;
    }
    const bool linked = ::link(part.constData(), path.constData()) == 0;
    // Saved because the unlink() below may overwrite it; it is put back before errnoText() reads
    // it.
    const int linkErrno = errno;
    ::unlink(part.constData());
    if (!linked) {
        if (linkErrno == EEXIST) {
            // Another process linked its key first. Its file goes through the same checks, and the
            // fresh key is dropped, since data encrypted under it could not be opened later.
            if (openKeyFile(keyFile_, &found, error) != Opened::ok) {
                if (error->isEmpty()) *error = QStringLiteral("key file %1 vanished").arg(keyFile_);
                return std::nullopt;
            }
            key_ = found;
            return key_;
        }
        errno = linkErrno;
        *error = errnoText(QStringLiteral("create key file ") + keyFile_);
        return std::nullopt;
    }
    // Cached only once the file has its final name, so nothing is encrypted under a key that was
    // never stored.
    key_ = fresh;
    return key_;
}

ProtectionResult UserKeyProtection::protect(const QByteArray& plain) const {
    // Declared first so that it is destroyed last, after the cipher context has been freed.
    const ThreadStateRelease release;
    QString error;
    const auto k = key(true, &error);
    if (!k) return {std::nullopt, error};

    // Layout: magic, nonce, ciphertext, tag. GCM does not pad, so 5 plain bytes give 4 + 12 + 5 +
    // 16 = 37, with the body at offset 16 and the tag at 21.
    QByteArray out(kMagicLen + kIvLen + plain.size() + kTagLen, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(bytes, kMagic, kMagicLen);
    unsigned char* iv = bytes + kMagicLen;
    unsigned char* body = iv + kIvLen;
    // Each blob needs a fresh nonce: repeating one under the same key breaks GCM's secrecy and its
    // tamper check.
    if (RAND_bytes(iv, kIvLen) != 1) return {std::nullopt, QStringLiteral("no random bytes")};

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(k->constData());
    // The nonce length must be set before key and nonce are loaded. The update without an output
    // buffer feeds in the magic as authenticated but unencrypted data; unprotect() must feed the
    // same bytes, or the tag will not match.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, keyBytes, iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes, kMagicLen) != 1 ||
        EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) != 1)
        return {std::nullopt, QStringLiteral("encryption failed")};
    total = len;
    // The tag can be fetched only after the final step, which adds no bytes in GCM.
    if (EVP_EncryptFinal_ex(ctx.get(), body + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, body + plain.size()) != 1)
        return {std::nullopt, QStringLiteral("encryption failed")};
    return {out, {}};
}

ProtectionResult UserKeyProtection::unprotect(const QByteArray& blob) const {
    // The smallest blob is 32 bytes, an empty text. The size test comes first so that memcmp()
    // never reads past a short input, and foreign data is turned away before the key file is
    // touched.
    if (blob.size() < kMagicLen + kIvLen + kTagLen || std::memcmp(blob.constData(), kMagic, kMagicLen) != 0)
        return {std::nullopt, QStringLiteral("not a protected blob")};
    const ThreadStateRelease release;
    QString error;
    // Never creates a key here: a new one could not open an existing blob.
    const auto k = key(false, &error);
    if (!k) return {std::nullopt, error};

    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.constData());
    const unsigned char* iv = bytes + kMagicLen;
    const unsigned char* body = iv + kIvLen;
    // What remains after the fixed parts: a 37-byte blob holds 5 bytes of text.
    const int bodyLen = static_cast<int>(blob.size()) - kMagicLen - kIvLen - kTagLen;
    QByteArray out(bodyLen, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(k->constData());
    QByteArray tag = blob.right(kTagLen);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, keyBytes, iv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes, kMagicLen) != 1 ||
        EVP_DecryptUpdate(ctx.get(), outBytes, &len, body, bodyLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) != 1)
        return {std::nullopt, QStringLiteral("decryption failed")};
    int finalLen = 0;
    // The tag is compared here, so the decrypted bytes are unverified until this succeeds and must
    // not be returned earlier. A changed blob fails the same way as a wrong key.
    if (EVP_DecryptFinal_ex(ctx.get(), outBytes + len, &finalLen) != 1)
        return {std::nullopt, QStringLiteral("data does not belong to this user's key")};
    return {out, {}};
}

}  // namespace harlix
