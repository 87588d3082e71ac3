#include "core/data_file.h"

#include "data/models/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace harlix::data_file {

namespace {
QString errnoText(const QString& what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool mkdirs(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        if (::mkdir(path.left(i).constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A rename that fails with a file-system error is tried again after a growing pause.
QString retriedRename(const QByteArray& from, const QByteArray& to, const WinStoreTimings& t) {
    for (int attempt = 0;; ++attempt) {
        if (::rename(from.constData(), to.constData()) == 0) return {};
        const QString error = errnoText(QStringLiteral("rename ") + QFile::decodeName(from));
        if (attempt + 1 >= t.renameAttempts) return error;
        std::this_thread::sleep_for(t.renameBase * (1 << std::min(attempt, 5)));
    }
}

void syncFolder(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::optional<QByteArray> readBytes(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return std::nullopt;
    }
    return bytes;
}
}  // namespace

QByteArray encode(const StoreEntries& entries) {
    Json object = Json::object();
    for (const auto& [k, v] : entries) object[k.toStdString()] = v.toStdString();
    return QByteArray::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<StoreEntries> decode(const QByteArray& utf8) {
    auto json = parseJson(utf8);
    if (!json || !json->is_object()) return std::nullopt;
    StoreEntries entries;
    for (const auto& [k, v] : json->items())
        if (v.is_string()) entries[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
    return entries;
}

ReadOutcome read(const QString& path, const DataProtection& protection, const WinStoreTimings& timings) {
    ReadOutcome out;
    if (!QFileInfo::exists(path)) return out;
    out.existed = true;
    for (int attempt = 0; attempt < timings.readAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(timings.readPause);
        auto bytes = readBytes(path, &out.error);
        if (!bytes) continue;
        if (bytes->isEmpty() || bytes->front() != '{') {
            auto plain = protection.unprotect(*bytes);
            if (!plain.bytes) {
                out.error = plain.error;
                continue;
            }
            bytes = std::move(plain.bytes);
        }
        out.entries = decode(*bytes);
        if (out.entries) {
            out.error.clear();
            return out;
        }
        out.error = QStringLiteral("not a JSON object");
    }
    return out;
}

QString replace(const QString& mainFile, const QByteArray& bytes, const WinStoreTimings& timings) {
    const QString dir = QFileInfo(mainFile).absolutePath();
    if (!mkdirs(dir)) return errnoText(QStringLiteral("create ") + dir);

    const QByteArray mainPath = QFile::encodeName(mainFile);
    const QByteArray bakPath = mainPath + ".bak";
    // A name of its own per save: nothing planted at a known name is opened or replaced, and
    // two saves never write into one file. mkostemp makes it owner-only.
    QByteArray tmpPath = mainPath + ".tmp.XXXXXX";
    const int fd = ::mkostemp(tmpPath.data(), O_CLOEXEC);
    if (fd < 0) return errnoText(QStringLiteral("create ") + QFile::decodeName(mainPath + ".tmp"));
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const QString writeError =
        written ? QString() : errnoText(QStringLiteral("write ") + QFile::decodeName(tmpPath));
    ::close(fd);
    const auto failed = [&tmpPath](const QString& error) {
        ::unlink(tmpPath.constData());
        return error;
    };
    if (!written) return failed(writeError);

    if (QFileInfo::exists(mainFile)) {
        // The old content becomes the backup through a second link, so a crash at any moment
        // leaves a main file in place; a file system without links falls back to a rename.
        const QByteArray bakNew = bakPath + ".new";
        ::unlink(bakNew.constData());
        if (::link(mainPath.constData(), bakNew.constData()) == 0) {
            if (QString e = retriedRename(bakNew, bakPath, timings); !e.isEmpty()) return failed(e);
        } else if (QString e = retriedRename(mainPath, bakPath, timings); !e.isEmpty()) {
            return failed(e);
        }
    }
    if (QString e = retriedRename(tmpPath, mainPath, timings); !e.isEmpty()) return failed(e);
    syncFolder(dir);
    return {};
}

void removeStaleTemporaries(const QString& mainFile) {
    const QFileInfo info(mainFile);
    const QString prefix = info.fileName() + QStringLiteral(".tmp.");
    // Exactly the names mkostemp makes from the template: the prefix and six characters.
    const QStringList names = QDir(info.absolutePath())
                                  .entryList({prefix + QStringLiteral("??????")},
                                             QDir::Files | QDir::System | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names)
        ::unlink(QFile::encodeName(info.absolutePath() + QLatin1Char('/') + name).constData());
}

bool StoreLock::acquire(const QString& mainFile, const WinStoreTimings& timings, QString* error) {
    const QString dir = QFileInfo(mainFile).absolutePath();
    if (!mkdirs(dir)) {
        *error = errnoText(QStringLiteral("create ") + dir);
        return false;
    }
    const QByteArray path = QFile::encodeName(mainFile) + ".lock";
    // Close-on-exec: a child (an engine, a helper) must never keep the store locked.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = errnoText(QStringLiteral("open ") + QFile::decodeName(path));
        return false;
    }
    // Polled rather than a blocking flock, which no timer can end.
    const auto deadline = std::chrono::steady_clock::now() + timings.lockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            *error = errnoText(QStringLiteral("lock ") + QFile::decodeName(path));
        } else if (std::chrono::steady_clock::now() >= deadline) {
            *error = QString::fromLatin1(kInUse);
        } else {
            std::this_thread::sleep_for(timings.lockPoll);
            continue;
        }
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

StoreLock::~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
}

void setAside(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = from + ".bad";
    ::rename(from.constData(), to.constData());
}

}  // namespace harlix::data_file
