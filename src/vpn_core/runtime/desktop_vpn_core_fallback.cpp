// The full tunnel without the service: sing-box run as root through the wrapper script.
#include "platform/debug_console.h"
#include "platform/known_folders.h"
#include "root_checks/singbox_hardening.h"
#include "vpn_core/build/rule_set_cache.h"
#include "vpn_core/runtime/desktop_vpn_core_impl.h"
#include "vpn_core/runtime/error_keys.h"
#include "vpn_core/runtime/private_run_folder.h"
#include "vpn_core/runtime/singbox_locator.h"
#include "vpn_core/runtime/start_diagnosis.h"
#include "vpn_core/runtime/windows_tunnel_service.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <filesystem>

namespace harlix {

namespace {

// Local rule-set files the engine may read as root: the user's own, in the user's rules folder.
std::optional<root_checks::UserRules> userRules(const QProcessEnvironment& environment) {
    // Keeps an unset variable (no value) apart from one that is set but empty. The lambda holds
    // its own copy of the environment.
    const KnownFolders::Lookup lookup = [environment](const char* name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        if (!environment.contains(key)) return std::nullopt;
        return environment.value(key);
    };
    const std::optional<QString> folder = RuleSetCache::rulesFolder(lookup);
    if (!folder) return std::nullopt;
    return root_checks::UserRules{std::filesystem::path(QFile::encodeName(*folder).toStdString()),
                                  ::getuid()};
}

}  // namespace

// Goes from port to programs, run folder, hardened document, run files, wrapper and finally
// polling. Each failure on the way emits one error state and returns. `g` is the generation this
// start belongs to; once the member differs, the coroutine ends without emitting, since the state
// is no longer its own to report.
QCoro::Task<void> DesktopVpnCore::Impl::_startFallback(int g, QString config) {
    // Keeps the Impl alive while the coroutine is suspended, even if the core lets go of it
    // meanwhile.
    auto self = shared_from_this();
    const int port = FallbackRun::_freePort(kControllerPort);
    if (generation != g) co_return;

    // Whatever runs as root must be root's: a user's copy could be swapped for anything.
    const bool appIsRoot = service->isElevated();
    // Both choices are made before anything is written, so a missing engine or wrapper leaves no
    // files behind.
    const SingboxLocator::RootChoice engineChoice =
        SingboxLocator(environment, fallback.appFolder).resolveForRoot(appIsRoot);
    const FallbackRun::WrapperChoice wrapperChoice = FallbackRun::wrapper(fallback.appFolder);
    if (!engineChoice.program || !wrapperChoice.program) {
        dbg::print(dbg::desktop, QStringLiteral("no engine to run as root: ") +
                                     (engineChoice.program ? wrapperChoice.why : engineChoice.why));
        _emit(VpnState::error, kErrSingboxNotFound);
        co_return;
    }

    std::optional<QString> folder = fallbackFolder;
    // The folder is kept from one run to the next, but checked again before each use; when it no
    // longer passes, a new one is made and remembered.
    if (!folder || !PrivateRunFolder::isOwn(*folder)) {
        const PrivateRunFolder::Made made =
            PrivateRunFolder::makeStamped(fallback.tempFolder, QStringLiteral("tolmar-"));
        if (!made.folder) {
            dbg::print(dbg::desktop, QStringLiteral("no run folder: ") + made.error);
            _emit(VpnState::error, kErrCoreLaunchFailed);
            co_return;
        }
        folder = made.folder;
        fallbackFolder = folder;
    }
    // The counter is read here and raised only after the document is accepted, so a refused
    // document uses up no number: after config-0.json, a refusal and then a good start give
    // config-1.json. The token is new each time, which gives each run its own root folder under
    // the same process id.
    const FallbackRunFiles files =
        FallbackRun::files(*folder, fallbackCounter, fallback.appPid, _randomToken());

    // The document passes the service's refusals, with the log, cache and controller the wrapper's.
    const QByteArray utf8 = config.toUtf8();
    // The string_view points into `utf8`, which must therefore stay a named variable that outlives
    // this call.
    const root_checks::HardenedConfig hardened =
        root_checks::HardenSingbox(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                                   QFile::encodeName(files.cacheFile()).toStdString(), port,
                                   controllerSecret.toStdString(), userRules(environment));
    if (hardened.error) {
        dbg::print(dbg::desktop,
                   QStringLiteral("refused the document: ") + QString::fromStdString(*hardened.error));
        _emit(VpnState::error, kErrCoreLaunchFailed);
        co_return;
    }
    // These exact bytes are both written to the configuration file and hashed for the wrapper's
    // arguments. Serializing the document again for either use could make the digest disagree with
    // the file.
    const QByteArray document = QByteArray::fromStdString(hardened.document);
    ++fallbackCounter;
    if (const std::optional<QString> error = _prepareFallbackFiles(files, document)) {
        dbg::print(dbg::desktop, QStringLiteral("cannot write the run files: ") + *error);
        _emit(VpnState::error, kErrCoreLaunchFailed);
        _cleanupTunnelFiles();
        co_return;
    }

    const QStringList arguments =
        FallbackRun::wrapperArguments(*engineChoice.program, files, fallback.appPid, document);
    // An app that is already root starts the wrapper itself and holds the process, so it hears of
    // its exit. Otherwise the service elevates it and only a yes or no comes back; no exit
    // callback exists on that path.
    if (appIsRoot) {
        const int serial = ++wrapperSerial;
        std::weak_ptr<Impl> weak = weak_from_this();
        // A weak pointer, because the Impl owns the wrapper process: a shared one in its callback
        // could keep both alive for good. The serial tells the callback which wrapper has ended.
        auto onExit = [weak, serial] {
            if (const std::shared_ptr<Impl> impl = weak.lock()) impl->_wrapperExited(serial);
        };
        WrapperProcess::Started started =
            WrapperProcess::start(*wrapperChoice.program, arguments, *folder, std::move(onExit));
        if (!started.process) {
            dbg::print(dbg::desktop, QStringLiteral("wrapper did not start: ") + started.error);
            _emit(VpnState::error, kErrCoreLaunchFailed);
            _cleanupTunnelFiles();
            co_return;
        }
        wrapper = std::move(started.process);
    } else {
        auto elevating =
            service->runElevated(*wrapperChoice.program, FallbackRun::joinForSplit(arguments), *folder);
        const bool elevated = co_await elevating;
        // The wait for elevation can outlast this start. The generation is tested before the
        // answer, so a late refusal cannot put an error on a newer run.
        if (generation != g) co_return;
        if (!elevated) {
            _emit(VpnState::error, kErrNeedsAdmin);
            _cleanupTunnelFiles();
            co_return;
        }
    }
    if (generation != g) co_return;
    // Set only after the launch succeeded, and before polling begins.
    controllerPort = port;
    _beginPolling();
}

// Returns the error text, or nothing on success. Each path is stored in its member before the file
// is written, so after a failed write the members already name that file when the caller turns to
// the clean-up.
std::optional<QString> DesktopVpnCore::Impl::_prepareFallbackFiles(const FallbackRunFiles& files,
                                                                   const QByteArray& document) {
    fallbackConfig = files.configFile;
    if (std::optional<QString> error = PrivateRunFolder::writeFile(files.configFile, document)) return error;
    fallbackControl = files.controlFile;
    // The control file must hold "run" before the wrapper is launched, which is why the caller
    // prepares the files first.
    if (std::optional<QString> error =
            PrivateRunFolder::writeFile(files.controlFile, QByteArrayLiteral("run")))
        return error;
    // Only the paths are noted here; nothing is created, as these two files lie in the wrapper's
    // root folder.
    fallbackState = files.stateFile();
    fallbackLog = files.logFile();
    return std::nullopt;
}

// Judges an exit by the state it arrives in; states other than connecting and connected ignore it.
// If wrapper 1 was replaced by wrapper 2, the late exit of 1 carries serial 1 against 2 and
// changes nothing.
void DesktopVpnCore::Impl::_wrapperExited(int serial) {
    // Only the wrapper this core still holds: a clean-up or a newer start has let older ones go.
    if (!wrapper || serial != wrapperSerial) return;
    if (state == VpnState::connecting) {
        _stopPolling();
        // An exit while connecting is a failed start. The engine's log is asked for the cause, and
        // a log that yields none falls back to the admin key.
        const std::optional<QString> cause =
            fallbackLog ? StartDiagnosis::_diagnoseExit(*fallbackLog) : std::nullopt;
        _emit(VpnState::error, cause.value_or(kErrNeedsAdmin));
    } else if (state == VpnState::connected) {
        // After a connection was up, the exit counts as a plain disconnect and carries no message.
        _stopPolling();
        _emit(VpnState::disconnected);
    }
}

// An empty text can mean no run yet, a log that cannot be opened or a log with nothing in it;
// callers cannot tell these apart.
QString DesktopVpnCore::Impl::_fallbackLogText() const {
    if (!fallbackLog) return QString();
    QFile file(*fallbackLog);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace harlix
