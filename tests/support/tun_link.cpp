/*
 * Joins two network namespaces by user-space forwarding between two TUN devices. The constructor
 * makes, addresses and shapes one device on each side through setUp, then starts the bridge
 * thread, which reads packets from either descriptor, queues them with a due time and writes them
 * to the other. The destructor wakes the thread through an eventfd and joins it before closing the
 * descriptors the thread uses.
 */
#include "support/tun_link.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace harlix::test {

namespace {

// Opens a TUN device from a thread that has entered the namespace, so that the device is made
// there; the descriptor then works from any thread.
int openTunInside(const std::string& ns, const std::string& device, std::string& error) {
    int fd = -1;
    // setns moves only the calling thread, so a short-lived one enters the namespace and the
    // caller stays where it is. The join comes before fd and error are used again.
    std::thread([&] {
        const int target = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (target < 0 || ::unshare(CLONE_FS) != 0 || ::setns(target, CLONE_NEWNET) != 0) {
            error = std::string("cannot enter ") + ns + ": " + std::strerror(errno);
            if (target >= 0) ::close(target);
            return;
        }
        ::close(target);
        // Non-blocking because the bridge reads until nothing is left. IFF_NO_PI leaves out the
        // extra header, so what is read from one device can be written to the other unchanged.
        fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ifreq request{};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(request.ifr_name, device.c_str(), IFNAMSIZ - 1);
        if (fd < 0 || ::ioctl(fd, TUNSETIFF, &request) != 0) {
            error = "cannot make TUN device " + device + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }).join();
    return fd;
}

struct Packet {
    std::chrono::steady_clock::time_point due;
    std::vector<char> bytes;
};

}  // namespace

TunLink::TunLink(NetNamespace& a, NetNamespace& b, Options options) : options_(std::move(options)) {
    // When one side fails no thread starts, and the destructor still closes whichever descriptor
    // was opened, since the others stay -1.
    if (!setUp(a, "hxa", kAddressA, kAddressB, fdA_) || !setUp(b, "hxb", kAddressB, kAddressA, fdB_)) return;
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { bridge(); });
}

TunLink::~TunLink() {
    if (thread_.joinable()) {
        // Makes the eventfd readable, which ends even a poll without a time limit.
        const uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) {
        }
        thread_.join();
    }
    for (int fd : {fdA_, fdB_, wake_})
        if (fd >= 0) ::close(fd);
}

bool TunLink::setUp(NetNamespace& ns, const std::string& device, const char* local, const char* peer,
                    int& fd) {
    fd = openTunInside(ns.name(), device, error_);
    if (fd < 0) return false;
    // Each side has a single address with the other as its peer, so the kernel's route over the
    // device covers just that peer.
    if (!ns.ip({"link", "set", "lo", "up"}) ||
        !ns.ip(
            {"addr", "add", std::string(local) + "/32", "peer", std::string(peer) + "/32", "dev", device}) ||
        !ns.ip({"link", "set", device, "up"})) {
        error_ = ns.error();
        return false;
    }
    // The bucket limits what the kernel sends out through the device, so a packet is shaped before
    // the bridge reads it and the delay comes on top.
    const RunResult shaped = ns.run({"tc", "qdisc", "add", "dev", device, "root", "tbf", "rate",
                                     options_.rate, "burst", "32k", "latency", "400ms"});
    if (shaped.code != 0) {
        error_ = "tc tbf on " + device + ": " + shaped.errors;
        return false;
    }
    return true;
}

void TunLink::bridge() {
    using Clock = std::chrono::steady_clock;
    std::deque<Packet> toB;  // read from a, due for b
    std::deque<Packet> toA;
    std::vector<char> buffer(65536);
    for (;;) {
        const Clock::time_point now = Clock::now();
        // The delay is the same for all packets, so each queue is in order of due time and looking
        // at the front is enough.
        for (auto* queue : {&toB, &toA}) {
            const int out = queue == &toB ? fdB_ : fdA_;
            while (!queue->empty() && queue->front().due <= now) {
                if (::write(out, queue->front().bytes.data(), queue->front().bytes.size()) < 0) {
                }
                queue->pop_front();
            }
        }
        int timeout = -1;
        for (auto* queue : {&toB, &toA})
            if (!queue->empty()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::microseconds>(queue->front().due - Clock::now())
                        .count();
                // Rounds up to whole milliseconds: 300 microseconds left give (300 + 999) / 1000 =
                // 1. Rounding down would give 0 and make the loop spin until the packet is due.
                // Overdue packets give 0.
                const int ms = static_cast<int>(std::max<long long>(0, (left + 999) / 1000));
                // The sooner of the two fronts decides; -1, wait without limit, remains only when
                // both queues are empty.
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
        pollfd fds[3] = {{fdA_, POLLIN, 0}, {fdB_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) return;
        if (fds[2].revents) return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            for (;;) {
                // Each read returns one packet, so packet boundaries survive in the queue.
                const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
                if (n <= 0) break;
                (i == 0 ? toB : toA)
                    .push_back(
                        {Clock::now() + options_.delay, std::vector<char>(buffer.data(), buffer.data() + n)});
            }
        }
    }
}

}  // namespace harlix::test
