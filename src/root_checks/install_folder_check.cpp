/*
 * Resolves a program's path and walks from the file up to the root folder, stopping with an error
 * at the first step whose owner or mode bits break the rule. A path that cannot be resolved or
 * read is an error too, never a pass.
 */
#include "root_checks/install_folder_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace harlix::root_checks {

namespace fs = std::filesystem;

Error writableByOthers(const fs::path& program, uid_t trustedOwner) {
    std::error_code ec;
    fs::path real = fs::canonical(program, ec);
    if (ec) return "resolve " + program.string() + ": " + ec.message();
    bool first = true;
    // Links are already resolved, so the parents are real folders: /opt/app/tool, /opt/app, /opt,
    // /.
    for (fs::path p = real;; p = p.parent_path()) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0)
            return "stat " + p.string() + ": " + std::generic_category().message(errno);
        bool ownerOk = st.st_uid == 0 || st.st_uid == trustedOwner;
        bool shared = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        bool stickyFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
        // The program's own folder may not be sticky-shared: others could add files beside it.
        bool sharedOk = !first && stickyFolder && p != real.parent_path();
        if (!ownerOk || (shared && !sharedOk)) return p.string() + " can be written by users other than root";
        first = false;
        // The root folder is its own parent, so without this the walk would not end.
        if (p == p.root_path() || p.empty()) break;
    }
    return std::nullopt;
}

}  // namespace harlix::root_checks
