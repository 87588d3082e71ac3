#include "service/state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service/unique_fd.h"

namespace harlix::service {

namespace fs = std::filesystem;

namespace {

Error makeDirs(const fs::path& path) {
    fs::path built;
    for (const auto& part : path.lexically_normal()) {
        built /= part;
        if (part == "/" || part.empty()) continue;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return "mkdir " + built.string() + ": " + lastErrnoText();
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "stat " + path.string() + ": " + lastErrnoText();
    if (!S_ISDIR(st.st_mode)) return path.string() + " is not a folder";
    return std::nullopt;
}

// The descriptor is ours already; make it owned by the service user with the given mode.
Error ownAndMode(int fd, mode_t mode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return lastErrnoText();
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, ::geteuid(), ::getegid()) != 0)
        return "chown: " + lastErrnoText();
    if ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return "chmod: " + lastErrnoText();
    return std::nullopt;
}

}  // namespace

Error ensureStateDirs(const ServicePaths& paths) {
    for (const fs::path& dir : {paths.stateRoot, paths.runDir(), paths.logsDir()}) {
        if (Error err = makeDirs(dir)) return "create " + dir.string() + ": " + *err;
    }
    for (const fs::path& dir : {paths.stateRoot, paths.runDir(), paths.logsDir()}) {
        if (Error err = secureDir(dir)) return err;
    }
    return std::nullopt;
}

Error secureDir(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return "secure " + path.string() + ": " + lastErrnoText();
    if (Error err = ownAndMode(fd.get(), 0700)) return "secure " + path.string() + ": " + *err;
    return std::nullopt;
}

Error writeSecret(const fs::path& path, std::string_view bytes) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return "open " + path.string() + ": " + lastErrnoText();
    if (Error err = ownAndMode(fd.get(), 0600)) return "protect " + path.string() + ": " + *err;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "write " + path.string() + ": " + (n < 0 ? lastErrnoText() : "short write");
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd.release()) != 0) return "close " + path.string() + ": " + lastErrnoText();
    return std::nullopt;
}

}  // namespace harlix::service
