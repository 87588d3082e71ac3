#include "service/service_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "service/state_folder.h"

namespace harlix::service {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The tool's own words when it said something, else how it ended; on one line, since each
// install.log entry is one line.
std::string failureText(const ToolResult& r) {
    std::string out = trimmed(r.output);
    if (out.empty()) return r.error.value_or("failed");
    std::string joined;
    bool lineBreak = false;
    for (char c : out) {
        if (c == '\n' || c == '\r') {
            lineBreak = true;
            continue;
        }
        if (lineBreak) joined += "; ";
        lineBreak = false;
        joined += c;
    }
    return joined;
}

Error writeFile(const fs::path& path, const std::string& text, mode_t mode) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return "create " + path.parent_path().string() + ": " + ec.message();
    fs::path tmp = path;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return "open " + tmp.string() + ": " + lastErrnoText();
    ::fchmod(fd, mode);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string why = lastErrnoText();
        ::unlink(tmp.c_str());
        return "write " + path.string() + ": " + why;
    }
    return std::nullopt;
}

std::string rfc3339Now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    long off = local.tm_gmtoff;
    if (off == 0) return std::string(stamp) + "Z";
    char zone[40];
    long a = off < 0 ? -off : off;
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
    return std::string(stamp) + zone;
}

}  // namespace

ServiceInstaller::ServiceInstaller(ServiceManager& manager, ServiceLog& log, std::string executable,
                                   InstallerOptions options)
    : manager_(manager), log_(log), executable_(std::move(executable)), options_(std::move(options)) {}

fs::path ServiceInstaller::unitPath() const { return options_.root / "etc/systemd/system" / kUnitName; }

fs::path ServiceInstaller::polkitRulePath() const {
    return options_.root / "etc/polkit-1/rules.d/50-harlix-tunnel.rules";
}

std::string ServiceInstaller::execStartFor(const std::string& executable) {
    std::string escaped;
    bool quote = false;
    for (char c : executable) {
        // Specifiers are expanded in the program path, variables are not: only % is doubled.
        if (c == '%')
            escaped += "%%";
        else if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
            quote = true;
        } else {
            if (c == ' ' || c == '\t' || c == '\'' || c == ';') quote = true;
            escaped += c;
        }
    }
    return "ExecStart=" + (quote ? "\"" + escaped + "\"" : escaped);
}

std::string ServiceInstaller::unitText(const std::string& execStartLine) {
    std::ostringstream u;
    u << "# " << kServiceDescription << "\n"
      << "[Unit]\n"
      << "Description=" << kDisplayName << "\n"
      << "After=network.target\n"
      // Restarted however often it fails: the service keeps no state a restart could lose.
      << "StartLimitIntervalSec=0\n"
      << "\n[Service]\n"
      << "Type=simple\n"
      << execStartLine << "\n"
      << "User=root\n"
      << "Restart=on-failure\n"
      << "RestartSec=5s\n"
      // The service stops its core itself; the rest of the group only after the time-out.
      << "KillMode=mixed\n"
      << "TimeoutStopSec=20s\n"
      << "\n[Install]\n"
      << "WantedBy=multi-user.target\n";
    return u.str();
}

std::string ServiceInstaller::polkitRuleText() {
    return std::string(
               "// Local active users may start the Harlix tunnel helper; stopping it stays with "
               "administrators.\n"
               "polkit.addRule(function(action, subject) {\n"
               "    if (action.id == \"org.freedesktop.systemd1.manage-units\" &&\n"
               "        action.lookup(\"unit\") == \"") +
           kUnitName +
           "\" &&\n"
           "        action.lookup(\"verb\") == \"start\" &&\n"
           "        subject.local && subject.active) {\n"
           "        return polkit.Result.YES;\n"
           "    }\n"
           "});\n";
}

ToolResult ServiceInstaller::ctl(std::vector<std::string> args) { return manager_.systemctl(args); }

Error ServiceInstaller::writeUnit(const std::string& execStartLine) {
    return writeFile(unitPath(), unitText(execStartLine), 0644);
}

// Recovery settings and the start permission for users, written again at every install; the
// program path of an installed unit stays as it is.
Error ServiceInstaller::configureService() {
    std::ifstream in(unitPath());
    std::string line, execStart;
    while (std::getline(in, line)) {
        if (line.rfind("ExecStart=", 0) == 0) execStart = line;
    }
    if (!execStart.empty()) {
        if (Error err = writeUnit(execStart)) log_.line("recovery actions: " + *err);
    }
    if (Error err = writeFile(polkitRulePath(), polkitRuleText(), 0644)) log_.line("service DACL: " + *err);
    return std::nullopt;
}

Error ServiceInstaller::install() {
    if (executable_.empty()) return std::string("cannot read the path of the own executable");
    ToolResult hello = ctl({"show", "--property=Version", "--value"});
    if (hello.error) return "connect to the service manager: " + failureText(hello);

    ToolResult load = ctl({"show", kUnitName, "--property=LoadState", "--value"});
    bool installed = (!load.error && trimmed(load.output) == "loaded") || fs::exists(unitPath());
    if (!installed) {
        if (Error err = writeUnit(execStartFor(executable_))) return "create service: " + *err;
        configureService();
        ToolResult reload = ctl({"daemon-reload"});
        if (reload.error) return "create service: " + failureText(reload);
        ToolResult enable = ctl({"enable", kUnitName});
        if (enable.error) return "create service: " + failureText(enable);
        ToolResult start = ctl({"start", kUnitName});
        if (start.error) return "start service: " + failureText(start);
        return std::nullopt;
    }

    ToolResult enabled = ctl({"is-enabled", kUnitName});
    if (trimmed(enabled.output) == "disabled") {
        ToolResult enable = ctl({"enable", kUnitName});
        if (enable.error) log_.line("re-enable service: " + failureText(enable));
    }
    configureService();
    ToolResult reload = ctl({"daemon-reload"});
    if (reload.error) log_.line("recovery actions: " + failureText(reload));
    ToolResult active = ctl({"is-active", kUnitName});
    if (!active.error && trimmed(active.output) == "active") return std::nullopt;
    ToolResult start = ctl({"start", kUnitName});
    if (start.error) return failureText(start);
    return std::nullopt;
}

Error ServiceInstaller::uninstall() {
    ToolResult hello = ctl({"show", "--property=Version", "--value"});
    if (hello.error) return failureText(hello);
    ToolResult load = ctl({"show", kUnitName, "--property=LoadState", "--value"});
    bool installed = (!load.error && trimmed(load.output) == "loaded") || fs::exists(unitPath());
    if (!installed) return std::nullopt;

    ToolResult stop = ctl({"stop", "--no-block", kUnitName});
    if (!stop.error) {
        auto until = std::chrono::steady_clock::now() + options_.stopWait;
        while (std::chrono::steady_clock::now() < until) {
            ToolResult state = ctl({"is-active", kUnitName});
            std::string s = trimmed(state.output);
            if (s != "active" && s != "deactivating" && s != "activating") break;
            std::this_thread::sleep_for(options_.stopPoll);
        }
    }
    ToolResult disable = ctl({"disable", kUnitName});
    std::error_code ec;
    fs::remove(polkitRulePath(), ec);
    bool removed = fs::remove(unitPath(), ec) || !ec;
    ctl({"daemon-reload"});
    if (!removed) return "delete service: " + ec.message();
    if (disable.error) return "delete service: " + failureText(disable);
    return std::nullopt;
}

Error logged(const ServicePaths& paths, const std::string& command, const std::string& executable,
             Error err) {
    (void)ensureStateDirs(paths);
    fs::path file = paths.logsDir() / "install.log";
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return err;
    std::string line = rfc3339Now() + " " + command + " " + executable + " " +
                       (err ? "FAILED: " + *err : std::string("ok")) + "\r\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
    return err;
}

}  // namespace harlix::service
