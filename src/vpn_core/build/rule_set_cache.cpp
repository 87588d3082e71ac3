#include "vpn_core/build/rule_set_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

#include "core/builtin_values.h"
#include "core/http/http_client.h"
#include "platform/debug_console.h"

namespace harlix {

namespace {

constexpr QByteArrayView kMagic = "SRS";

bool startsWithMagic(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(kMagic.size()) == kMagic;
}

// A regular file of more than 3 bytes that begins with "SRS".
bool isValid(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() > kMagic.size() && startsWithMagic(path);
}

bool isFresh(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < RuleSetCache::kMinDownloadBytes) return false;
    const qint64 age = info.lastModified().secsTo(QDateTime::currentDateTimeUtc());
    return age < RuleSetCache::kMaxAgeSeconds;
}

bool isAccepted(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() >= RuleSetCache::kMinDownloadBytes && startsWithMagic(path);
}

// Only a bare https origin may name the rule-set server.
std::optional<QString> checkedOrigin(const std::optional<QString>& origin) {
    if (!origin) return std::nullopt;
    QString text = origin->trimmed();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        dbg::print(dbg::rules, QStringLiteral("rules origin is not an https origin: %1").arg(*origin));
        return std::nullopt;
    }
    return text;
}

}  // namespace

RuleSetCache& RuleSetCache::instance() {
    static RuleSetCache cache(KnownFolders::Lookup{}, BuiltinValues::instance().rulesOrigin(),
                              HttpClient::shared());
    return cache;
}

RuleSetCache::RuleSetCache(KnownFolders::Lookup env, std::optional<QString> rulesOrigin, HttpClient& http)
    : env_(std::move(env)), origin_(checkedOrigin(rulesOrigin)), http_(http) {
    if (!env_)
        env_ = [](const char* name) -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
            return qEnvironmentVariable(name);
        };
}

RuleSetCache::~RuleSetCache() = default;

const std::vector<QString>& RuleSetCache::names() {
    static const std::vector<QString> list = {QStringLiteral("geosite-a"), QStringLiteral("geoip-a")};
    return list;
}

std::optional<QString> RuleSetCache::rulesFolder(const KnownFolders::Lookup& env) {
    auto nonEmpty = [&](const char* name) -> std::optional<QString> {
        auto v = env(name);
        if (v && v->isEmpty()) return std::nullopt;
        return v;
    };
    // The roaming data folder as the service works it out from our environment, so that the
    // files we name pass its check.
    QString base;
    if (auto appData = nonEmpty("APPDATA"))
        base = *appData;
    else if (auto dataHome = nonEmpty("XDG_DATA_HOME"))
        base = *dataHome;
    else if (auto home = nonEmpty("HOME"))
        base = *home + QStringLiteral("/.local/share");
    else
        return std::nullopt;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return base + QStringLiteral("/Harlix/rules");
}

const std::optional<QString>& RuleSetCache::_folder() {
    if (!folder_) folder_ = rulesFolder(env_);
    return *folder_;
}

OrderedMap<QString, QString> RuleSetCache::cachedPaths() {
    OrderedMap<QString, QString> paths;
    const auto& folder = _folder();
    if (!folder) return paths;
    for (const QString& name : names()) {
        const QString path = *folder + QLatin1Char('/') + name + QStringLiteral(".srs");
        if (isValid(path)) paths.insert_or_assign(name, path);
    }
    return paths;
}

void RuleSetCache::kick() {
    // The task is dropped on purpose: the refresh runs to its end on its own.
    auto task = refresh();
}

QCoro::Task<void> RuleSetCache::refresh() {
    // Without an application object no event loop can ever drive the download (a command-line
    // tool that only prints documents); starting one would just leave an empty partial file.
    if (!QCoreApplication::instance()) {
        dbg::print(dbg::rules, QStringLiteral("no event loop: rule sets are not refreshed"));
        co_return;
    }
    std::shared_ptr<Flight> flight = flight_;
    if (!flight) {
        flight = std::make_shared<Flight>();
        flight_ = flight;
        auto run = _run(flight);  // may end at once; the flight records it either way
    }
    // A named awaiter holding a plain pointer: GCC 12 mishandles temporaries with destructors in
    // co_await operands. `flight` above keeps the object alive.
    struct Join {
        Flight* flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    Join join{flight.get()};
    co_await join;
}

QCoro::Task<void> RuleSetCache::_run(std::shared_ptr<Flight> flight) {
    const auto& folder = _folder();
    if (folder && origin_ && QDir().mkpath(*folder)) {
        for (const QString& name : names()) {
            const QString path = *folder + QLatin1Char('/') + name + QStringLiteral(".srs");
            if (isFresh(path)) continue;
            auto download =
                _download(*origin_ + QStringLiteral("/rules/") + name + QStringLiteral(".srs"), path);
            co_await download;
        }
    } else if (folder && origin_) {
        dbg::print(dbg::rules, QStringLiteral("cannot create %1").arg(*folder));
    }

    flight->done = true;
    if (flight_ == flight) flight_.reset();
    for (auto h : std::exchange(flight->waiters, {})) h.resume();
}

QCoro::Task<void> RuleSetCache::_download(QString url, QString path) {
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);  // a leftover could carry other permissions
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        dbg::print(dbg::rules, QStringLiteral("cannot write %1").arg(part));
        co_return;
    }

    HttpRequest req;
    req.url = QUrl(url);
    req.connectTimeout = std::chrono::seconds(10);
    req.responseTimeout = std::chrono::seconds(30);
    req.maxBodyBytes = kMaxDownloadBytes;
    req.reuseConnection = false;
    bool writeFailed = false;
    req.onChunk = [&out, &writeFailed](int status, QByteArrayView chunk) {
        if (status != 200) return true;  // read and dropped
        if (out.write(chunk.data(), chunk.size()) != chunk.size()) {
            writeFailed = true;
            return false;
        }
        return true;
    };

    auto sending = http_.send(std::move(req));
    const HttpResponse response = co_await sending;
    const bool flushed = out.flush();
    out.close();
    if (!response.ok())
        dbg::print(dbg::rules, QStringLiteral("%1: %2").arg(url, response.error->text));
    else if (response.status != 200)
        dbg::print(dbg::rules, QStringLiteral("%1: status %2").arg(url).arg(response.status));
    else if (writeFailed || !flushed)
        dbg::print(dbg::rules, QStringLiteral("cannot write %1").arg(part));
    else if (!isAccepted(part))
        dbg::print(dbg::rules, QStringLiteral("%1: not a rule-set file").arg(url));
    else if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
        dbg::print(dbg::rules, QStringLiteral("cannot replace %1").arg(path));
    QFile::remove(part);
}

}  // namespace harlix
