#include "support/openvpn_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace harlix::test {

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool connectUnix(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool canUseNetns(std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "needs root to make a network namespace";
        return false;
    }
    if (std::system("ip netns list >/dev/null 2>&1") != 0) {
        whyNot = "`ip netns` does not work here";
        return false;
    }
    return true;
}

std::string OpenVpnServer::fixture(const std::string& name) {
    return readFile(harlix::test::fixture("service/pki/" + name));
}

bool OpenVpnServer::sh(const std::string& command) {
    std::string full = command + " >>" + (dir_ / "setup.log").string() + " 2>&1";
    return std::system(full.c_str()) == 0;
}

OpenVpnServer::OpenVpnServer() {
    if (!canUseNetns(whyNot_)) return;
    if (std::system("command -v openvpn >/dev/null 2>&1") != 0) {
        whyNot_ = "openvpn is not installed";
        return;
    }
    int n = static_cast<int>(::getpid() % 200) + 20;
    ns_ = "hxovpn" + std::to_string(::getpid());
    vethRoot_ = "hxv" + std::to_string(::getpid()) + "a";
    std::string vethNs = "hxv" + std::to_string(::getpid()) + "b";
    std::string net = "10.213." + std::to_string(n) + ".";
    rootAddress_ = net + "1";
    address_ = net + "2";
    bool ok = sh("ip netns add " + ns_) &&
              sh("ip link add " + vethRoot_ + " type veth peer name " + vethNs) &&
              sh("ip link set " + vethNs + " netns " + ns_) &&
              sh("ip addr add " + rootAddress_ + "/30 dev " + vethRoot_) &&
              sh("ip link set " + vethRoot_ + " up") &&
              sh("ip -n " + ns_ + " addr add " + address_ + "/30 dev " + vethNs) &&
              sh("ip -n " + ns_ + " link set " + vethNs + " up") && sh("ip -n " + ns_ + " link set lo up");
    if (!ok) {
        whyNot_ = "network namespace setup failed: " + readFile(dir_ / "setup.log");
        return;
    }
    for (const char* f : {"ca.crt", "server.crt", "server.key", "tls-crypt.key"}) {
        std::ofstream(dir_ / f) << fixture(f);
    }
    std::string mgmt = (dir_ / "mgmt.sock").string();
    std::ofstream conf(dir_ / "server.conf");
    conf << "port 1194\nproto udp\ndev tun\ntopology subnet\n"
         << "server 10.214." << n << ".0 255.255.255.0\n"
         << "ca " << (dir_ / "ca.crt").string() << "\ncert " << (dir_ / "server.crt").string() << "\nkey "
         << (dir_ / "server.key").string() << "\ntls-crypt " << (dir_ / "tls-crypt.key").string() << "\n"
         << "dh none\nkeepalive 10 60\nverb 3\nmanagement " << mgmt << " unix\n";
    conf.close();

    std::string log = (dir_ / "server.log").string();
    std::string confPath = (dir_ / "server.conf").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execlp("ip", "ip", "netns", "exec", ns_.c_str(), "openvpn", "--config", confPath.c_str(), nullptr);
        ::_exit(127);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (connectUnix(mgmt)) return;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    whyNot_ = "openvpn server did not come up: " + readFile(dir_ / "server.log");
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

OpenVpnServer::~OpenVpnServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!vethRoot_.empty()) sh("ip link del " + vethRoot_);
    if (!ns_.empty()) sh("ip netns del " + ns_);
}

std::string OpenVpnServer::clientProfile(const std::string& extra, bool withRemote) const {
    std::ostringstream p;
    p << "client\ndev tun\nproto udp\n";
    if (withRemote) p << "remote " << address_ << " " << port() << "\n";
    p << "nobind\nremote-cert-tls server\nconnect-retry 1\n"
      << extra << "<ca>\n"
      << fixture("ca.crt") << "</ca>\n<cert>\n"
      << fixture("client.crt") << "</cert>\n<key>\n"
      << fixture("client.key") << "</key>\n<tls-crypt>\n"
      << fixture("tls-crypt.key") << "</tls-crypt>\n";
    return p.str();
}

}  // namespace harlix::test
