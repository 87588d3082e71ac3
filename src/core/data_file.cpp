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

namespace {

// The file as encode writes it, an object of string members only, read without building a JSON
// tree: the general parser spent some 20 ms on a store of 10,000 configurations, which the
// first frame waits for (the settings are in the same file). Anything else, valid or not, is
// left to the general parser: none then.
class FlatStrings {
public:
    explicit FlatStrings(const QByteArray& utf8) : at_(utf8.constData()), end_(at_ + utf8.size()) {}

    std::optional<StoreEntries> read() {
        StoreEntries entries;
        _space();
        if (!_take('{')) return std::nullopt;
        _space();
        if (_take('}')) return _end() ? std::optional(std::move(entries)) : std::nullopt;
        while (true) {
            std::optional<QString> key = _string();
            _space();
            if (!key || !_take(':')) return std::nullopt;
            _space();
            std::optional<QString> value = _string();
            if (!value) return std::nullopt;
            entries[*key] = std::move(*value);
            _space();
            if (_take(',')) {
                _space();
                continue;
            }
            if (_take('}')) return _end() ? std::optional(std::move(entries)) : std::nullopt;
            return std::nullopt;
        }
    }

private:
    void _space() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool _take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    bool _end() {
        _space();
        return at_ == end_;
    }
    static int _hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    std::optional<char32_t> _hex4() {
        if (end_ - at_ < 4) return std::nullopt;
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = _hex(at_[i]);
            if (d < 0) return std::nullopt;
            v = v * 16 + char32_t(d);
        }
        at_ += 4;
        return v;
    }
    static void _appendUtf8(QByteArray& out, char32_t c) {
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6))).append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)))
                .append(char(0x80 | ((c >> 6) & 0x3F)))
                .append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)))
                .append(char(0x80 | ((c >> 12) & 0x3F)))
                .append(char(0x80 | ((c >> 6) & 0x3F)))
                .append(char(0x80 | (c & 0x3F)));
        }
    }
    // One well-formed UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, at most
    // U+10FFFF), as the general parser demands; its length, or 0.
    int _sequence() const {
        const auto byte = [this](std::ptrdiff_t i) {
            return i < end_ - at_ ? static_cast<unsigned char>(at_[i]) : 0;
        };
        const unsigned char b0 = byte(0);
        const auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            const unsigned char b = byte(i);
            return b >= lo && b <= hi;
        };
        if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
        if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
        if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }
    std::optional<QString> _string() {
        if (!_take('"')) return std::nullopt;
        QByteArray out;
        while (true) {
            const char* run = at_;
            while (at_ < end_) {
                const auto c = static_cast<unsigned char>(*at_);
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c < 0x80) {
                    ++at_;
                    continue;
                }
                const int n = _sequence();
                if (n == 0) return std::nullopt;
                at_ += n;
            }
            out.append(run, at_ - run);
            if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x20) return std::nullopt;
            if (*at_++ == '"') return QString::fromUtf8(out);
            if (at_ == end_) return std::nullopt;
            switch (*at_++) {
                case '"':
                    out.append('"');
                    break;
                case '\\':
                    out.append('\\');
                    break;
                case '/':
                    out.append('/');
                    break;
                case 'b':
                    out.append('\b');
                    break;
                case 'f':
                    out.append('\f');
                    break;
                case 'n':
                    out.append('\n');
                    break;
                case 'r':
                    out.append('\r');
                    break;
                case 't':
                    out.append('\t');
                    break;
                case 'u': {
                    std::optional<char32_t> c = _hex4();
                    if (!c || (*c >= 0xDC00 && *c <= 0xDFFF)) return std::nullopt;
                    if (*c >= 0xD800 && *c <= 0xDBFF) {
                        if (!_take('\\') || !_take('u')) return std::nullopt;
                        std::optional<char32_t> low = _hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        c = 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    _appendUtf8(out, *c);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
    }

    const char* at_;
    const char* end_;
};

}  // namespace

std::optional<StoreEntries> decode(const QByteArray& utf8) {
    if (std::optional<StoreEntries> flat = FlatStrings(utf8).read()) return flat;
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
