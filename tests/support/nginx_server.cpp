/*
 * Starts nginx as a direct child process with a generated config and waits until each site's port
 * answers. The constructor calls start, which repeats _startOnce with new ports while the log
 * blames an address in use; _startOnce picks the ports, writes config() and forks. What tests read
 * back comes from the log files in the temporary folder, which nginx writes and requests() and
 * logText() read afresh on every call.
 */
#include "support/nginx_server.h"

#include "support/poll.h"
#include "support/socket_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace harlix::test {

namespace {

sockaddr_in loopback(const std::string& address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    return sa;
}

// The search resumes behind the inserted text, so a replacement that contains the mark is not
// replaced again.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A file that cannot be opened reads as empty, so a log nginx has not made yet counts as having no
// lines.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// Binding to port 0 makes the kernel choose, and getsockname tells which port it was. The socket
// is closed again so that nginx can bind the port. Any failure gives -1.
int freePort(const std::string& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in sa = loopback(address, 0);
    socklen_t len = sizeof sa;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    ::close(fd);
    return port;
}

NginxServer::Site NginxServer::tlsSite(std::string directives) {
    return Site{true, fixture("tls/server.pem"), fixture("tls/server-key.pem"), std::move(directives)};
}

NginxServer::NginxServer(std::vector<Site> sites, std::string address)
    : sites_(std::move(sites)), address_(std::move(address)) {
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(dir_.path() / "tmp");
    // A port picked as free can be taken before nginx binds it; try again with new ones.
    for (int attempt = 0; attempt < 5 && !start(); ++attempt) {
    }
}

NginxServer::~NginxServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // The poll also reaps the child. Only when five seconds of SIGTERM were not enough does
    // SIGKILL follow, with a wait that blocks.
    if (pollUntil([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5))) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string NginxServer::origin(std::size_t site) const {
    return std::string(sites_.at(site).tls ? "https://" : "http://") + address_ + ":" +
           std::to_string(port(site));
}

// The path must not begin with a slash, because joining an absolute path would drop root(). An
// existing file is overwritten.
void NginxServer::put(const std::string& relative, const std::string& content) const {
    const auto path = root() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::vector<std::string> NginxServer::requests() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(dir_.path() / "access.log"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string NginxServer::logText() const { return readFile(dir_.path() / "error.log"); }

// Needs ports_ filled for every site. Without daemon and master the forked process itself serves,
// so pid_ is the one to signal and to wait for.
std::string NginxServer::config() const {
    const std::string dir = dir_.path().string();
    std::ostringstream c;
    c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log warn;\n"
      << "events { worker_connections 256; }\n"
      << "http {\n  default_type application/octet-stream;\n"
      << "  log_format harlix '$request_method $request_uri';\n"
      << "  access_log " << dir << "/access.log harlix;\n";
    // Each of these would otherwise go to a folder built into nginx, which the test's user may not
    // be able to write.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c << "  " << kind << "_temp_path " << dir << "/tmp/" << kind << ";\n";
    for (std::size_t i = 0; i < sites_.size(); ++i) {
        const Site& site = sites_[i];
        c << "  server {\n    listen " << address_ << ":" << ports_[i] << (site.tls ? " ssl" : "") << ";\n"
          << "    root " << root().string() << ";\n";
        if (site.tls)
            c << "    ssl_certificate " << site.cert.string() << ";\n    ssl_certificate_key "
              << site.key.string() << ";\n";
        // Any site may name any other's port, so all marks are tried on each site. The closing @
        // keeps @PORT1@ from matching inside @PORT10@: with ports 4001 and 4002, "@PORT1@" becomes
        // "4002".
        std::string directives = replaceAll(site.directives, "@ROOT@", root().string());
        for (std::size_t p = 0; p < sites_.size(); ++p)
            directives = replaceAll(directives, "@PORT" + std::to_string(p) + "@", std::to_string(ports_[p]));
        c << "    " << directives << "\n  }\n";
    }
    c << "}\n";
    return c.str();
}

bool NginxServer::start() {
    // A free port is free only when asked: another test may bind it before nginx does. Such a
    // start gives up on its own after nginx's retries; the next try asks for new ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (_startOnce()) return true;
        // Other failures, such as a bad directive, would come back with any port, so they are not
        // tried again.
        if (error_.find("Address already in use") == std::string::npos) return false;
    }
    return false;
}

// Makes one try: new ports, a new config and an emptied error log. The emptied log matters because
// start() searches its text for the address error, and an older line would mislead it.
bool NginxServer::_startOnce() {
    ports_.clear();
    for (std::size_t i = 0; i < sites_.size(); ++i) ports_.push_back(freePort(address_));
    const auto conf = dir_.path() / "nginx.conf";
    std::ofstream(conf, std::ios::trunc) << config();

    const std::string prefix = dir_.path().string() + "/";
    const std::string confPath = conf.string();
    const std::string errPath = (dir_.path() / "error.log").string();
    std::ofstream(errPath, std::ios::trunc).flush();  // this try's lines alone
    std::vector<std::string> args = {"nginx", "-p", prefix, "-c", confPath, "-e", errPath};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the fork.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
        ::execv("/usr/sbin/nginx", argv.data());
        ::execvp("nginx", argv.data());
        ::_exit(127);
    }
    pid_ = pid;

    // One limit for all sites together, not ten seconds for each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t up = 0;
    while (up < ports_.size() && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Looked at before each short poll, so an nginx that gave up is reported at once and not
        // after the full limit.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped and its number may be used again, so the destructor must not
            // signal it.
            pid_ = -1;
            error_ = "nginx exited: " + logText();
            return false;
        }
        // up counts the sites that answered and is also the index of the next to ask; a site that
        // does not answer yet is asked again.
        if (pollUntil([&] { return tcpPortAnswers(address_, ports_[up]); }, std::chrono::milliseconds(50)))
            ++up;
    }
    if (up < ports_.size()) {
        error_ = "nginx did not listen: " + logText();
        return false;
    }
    // Removes the message of an earlier try, since ok() looks only at error_.
    error_.clear();
    return true;
}

}  // namespace harlix::test
