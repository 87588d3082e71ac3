/*
 * Builds a network namespace joined to the root one by a veth pair, runs openvpn inside it and
 * waits until its management socket answers. The constructor works in stages; one that fails
 * leaves its reason in whyNot_ and returns without a positive pid_, which is what available()
 * tests. The destructor undoes whatever was recorded by then, the slot lock last. serveDownload()
 * adds child processes that enter the same namespace and live until the destructor kills them.
 */
#include "support/openvpn_server.h"

#include "support/poll.h"
#include "support/socket_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace harlix::test {

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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

std::string OpenVpnServer::fixture(const std::string& name) { return fixtureText("service/pki/" + name); }

bool OpenVpnServer::sh(const std::string& command) {
    // Output is appended, so a failed setup can quote the messages of its earlier steps too.
    std::string full = command + " >>" + (dir_ / "setup.log").string() + " 2>&1";
    return std::system(full.c_str()) == 0;
}

OpenVpnServer::OpenVpnServer(const OpenVpnServerSetup& setup) {
    if (!canUseNetns(whyNot_)) return;
    if (std::system("command -v openvpn >/dev/null 2>&1") != 0) {
        whyNot_ = "openvpn is not installed";
        return;
    }
    const std::string id = setup.tag + std::to_string(::getpid());
    // Servers of test programs running side by side each need subnets of their own: two on the
    // same numbers would route each other's tunnels into the wrong namespace. A slot is taken by
    // a lock held for the server's life, starting from the pid's.
    int n = -1;
    for (int i = 0; i < 200 && n < 0; ++i) {
        // Candidates stay within 20 to 219, so each fits an address byte. Pid 12345 starts at 145
        // + 20 = 165 and tries 166 next; after 219 it wraps round to 20.
        const int candidate = static_cast<int>((::getpid() + i) % 200) + 20;
        const std::string lock =
            "/tmp/harlix-ovpn-slot-" + std::to_string(setup.linkNet) + "-" + std::to_string(candidate);
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        // LOCK_NB makes a taken slot fail at once, and the loop moves on. The lock belongs to this
        // one open of the file, so a second server in the same process is refused the slot as
        // well.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            slotLock_ = fd;
            n = candidate;
        } else {
            ::close(fd);
        }
    }
    if (n < 0) {
        whyNot_ = "no free subnet for another test server";
        return;
    }
    ns_ = "hxo" + id;
    vethRoot_ = "hx" + id + "a";
    const std::string vethNs = "hx" + id + "b";
    const std::string net = "10." + std::to_string(setup.linkNet) + "." + std::to_string(n) + ".";
    const std::string tunnelNet = "10." + std::to_string(setup.tunnelNet) + "." + std::to_string(n) + ".";
    rootAddress_ = net + "1";
    address_ = net + "2";
    tunnelAddress_ = tunnelNet + "1";
    // The order matters: the far end is moved into the namespace before it gets its address,
    // because an interface loses its addresses when it changes namespace. The first failing
    // command stops the chain.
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
         << "server " << tunnelNet << "0 255.255.255.0\n"
         << "ca " << (dir_ / "ca.crt").string() << "\ncert " << (dir_ / "server.crt").string() << "\nkey "
         << (dir_ / "server.key").string() << "\n"
         << (setup.tlsCrypt ? "tls-crypt " + (dir_ / "tls-crypt.key").string() + "\n" : std::string())
         << "dh none\nkeepalive 10 60\nverb 3\nmanagement " << mgmt << " unix\n"
         << (setup.extraConfig ? setup.extraConfig(dir_.path()) : std::string());
    // Closing flushes the text, so openvpn finds the whole configuration when it starts.
    conf.close();

    std::string log = (dir_ / "server.log").string();
    std::string confPath = (dir_ / "server.conf").string();
    // `ip netns exec` replaces itself with openvpn, so pid_ is the server's own pid and can be
    // signalled directly.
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
    bool exited = pid_ < 0;  // fork failed: nothing to wait for, nothing to kill
    bool up = !exited && pollUntil(
                             [&] {
                                 if (unixSocketAnswers(mgmt)) return true;
                                 // An early exit, for example over a bad directive, ends the wait
                                 // at once instead of after 20 seconds. The poll then also returns
                                 // true, which is why `exited` is checked beside `up` below.
                                 exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                                 return exited;
                             },
                             std::chrono::seconds(20), std::chrono::milliseconds(50));
    if (up && !exited) return;
    whyNot_ = "openvpn server did not come up: " + readFile(dir_ / "server.log");
    // A reaped server's pid may belong to another process by now.
    if (!exited) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

OpenVpnServer::~OpenVpnServer() {
    // A helper is a fork that never execs, so it still holds a copy of the slot lock's descriptor.
    // The lock is released only when the last copy is closed, so the helpers must be gone before
    // that.
    for (pid_t helper : helpers_) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Deleting one end of a veth pair removes the other too. The names are set before the setup
    // commands run, so a setup that stopped halfway is also cleared away.
    if (!vethRoot_.empty()) sh("ip link del " + vethRoot_);
    if (!ns_.empty()) sh("ip netns del " + ns_);
    // Released last, so that no other server takes these subnets while the interfaces still exist.
    if (slotLock_ >= 0) ::close(slotLock_);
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

bool OpenVpnServer::serveDownload(int port, std::size_t bytes) {
    if (!available()) return false;
    // Everything the child needs is made before the fork: it only makes system calls.
    const std::string nsPath = "/var/run/netns/" + ns_;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, tunnelAddress_.c_str(), &addr.sin_addr) != 1) return false;
    static const char zeros[65536] = {};
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;

    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(ready[0]);
        // setns() moves only this child; the test process stays in its own namespace. The socket
        // has to be made afterwards to belong to the server's network.
        int nsFd = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0) ::_exit(1);
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 8) != 0) {
            ::_exit(1);
        }
        // Sent only once the socket listens, so the caller can connect as soon as serveDownload()
        // returns true.
        char ok = 1;
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        ::close(ready[1]);
        for (;;) {
            int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::size_t left = bytes;
            while (left > 0) {
                // For 100000 bytes the first write asks for 65536 and, if all of it is taken, the
                // second for 34464.
                ssize_t w = ::write(c, zeros, std::min(left, sizeof zeros));
                if (w <= 0) break;
                left -= static_cast<std::size_t>(w);
            }
            ::close(c);
        }
    }
    ::close(ready[1]);
    char ok = 0;
    ssize_t r;
    do {
        // A child that fails exits and closes the last write end, so this read returns 0 rather
        // than waiting forever, and the result is false.
        r = ::read(ready[0], &ok, 1);
    } while (r < 0 && errno == EINTR);
    ::close(ready[0]);
    // Kept even when the listener failed, so that the destructor reaps the child.
    helpers_.push_back(pid);
    return r == 1 && ok == 1;
}

}  // namespace harlix::test
