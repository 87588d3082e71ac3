// A small pipe client for the service tests: copied into a temporary install folder as `Harlix`
// (the trusted app) or under any other name. It sends one request line, with "$PID" replaced by its
// own process id, prints the reply line, and with --stay keeps running until it is killed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pipe_client SOCKET REQUEST [--stay]\n");
        return 2;
    }
    std::string request = argv[2];
    for (size_t at; (at = request.find("$PID")) != std::string::npos;)
        request.replace(at, 4, std::to_string(::getpid()));
    request += "\n";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        return 1;
    }
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 1;
    std::string reply;
    char c;
    while (::read(fd, &c, 1) == 1) {
        reply += c;
        if (c == '\n') break;
    }
    std::fputs(reply.c_str(), stdout);
    std::fflush(stdout);
    ::close(fd);
    if (argc > 3 && std::string(argv[3]) == "--stay") {
        for (;;) ::pause();
    }
    return reply.empty() ? 1 : 0;
}
