#include "common/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file of the run, for a signal handler to remove: a run cut
// short leaves nothing behind either.
char pendingPath[4096];
volatile sig_atomic_t pending = 0;

void removePendingAndDie(int signal) {
    if (pending != 0) ::unlink(pendingPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Whether the signal's own action ends the process: all but the ones that
// stop it or are ignored (SIGKILL and SIGSTOP cannot be caught at all).
bool endsTheProcess(int signal) {
    switch (signal) {
        case SIGKILL: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
        case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
            return false;
        default:
            return true;
    }
}

void watchForSignals(const std::string& path) {
    if (path.size() >= sizeof pendingPath) return;
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    pending = 1;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigfillset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!endsTheProcess(signal)) continue;
        // Numbers the C library keeps for itself are refused here.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        // A signal the caller chose to ignore (nohup, or SIGXFSZ so that a
        // full file is a failed write) stays ignored. One with a handler may
        // not end the process (a profiler's SIGPROF, a sanitizer's report of
        // a fault), so the file stays for it; but the tool's own handler of
        // the stop signals, which puts a terminal back, ends it as ours does.
        const bool stop = signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
        if (current.sa_handler == SIG_IGN || (!stop && current.sa_handler != SIG_DFL)) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// The temporary file's name beside the target: hidden, after the target's
// name, cut so that it is no longer than a name in its folder may be.
std::string temporaryName(const std::string& fileName, std::size_t nameMax) {
    constexpr std::string_view unique = ".XXXXXX";
    const std::size_t room = nameMax > unique.size() + 1 ? nameMax - unique.size() - 1 : 0;
    std::size_t keep = std::min(fileName.size(), room);
    // Not through the middle of a UTF-8 character.
    while (keep > 0 && keep < fileName.size() && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80)
        --keep;
    std::string name = ".";
    name.append(fileName, 0, keep);
    name += unique;
    return name;
}

std::string cannotOpen(const std::string& name, int error) {
    return "cannot open " + name + " for writing: " + std::strerror(error);
}

}  // namespace

std::optional<std::string> OutputFile::open(const std::string& name, OutputFile& file) {
    file.target = name;
    if (name == "-") {
        file.toStdout = true;
        file.out = stdout;
        return std::nullopt;
    }
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return cannotOpen(name, EISDIR);
        const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return cannotOpen(name, errno);
        file.out = ::fdopen(fd, "wb");
        if (file.out == nullptr) {
            const int error = errno;
            ::close(fd);
            return cannotOpen(name, error);
        }
        file.path = name;
        file.isSpecial = true;
        return std::nullopt;
    }
    // Through a link to the file it names: the link stays a link. A link
    // that names nothing is refused rather than replaced by a file.
    file.finalPath = name;
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(name.c_str(), nullptr);
        if (resolved == nullptr) return "cannot follow the link " + name + ": " + std::strerror(errno);
        file.finalPath = resolved;
        std::free(resolved);
    }
    // An existing file is replaced only where the user could write it: a
    // file made read-only, or another user's, stays as it is.
    if (exists && ::faccessat(AT_FDCWD, file.finalPath.c_str(), W_OK, AT_EACCESS) != 0)
        return cannotOpen(name, errno);
    const std::filesystem::path final(file.finalPath);
    const std::filesystem::path folder = final.has_parent_path() ? final.parent_path() : ".";
    const long folderNameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = folderNameMax > 0 ? static_cast<std::size_t>(folderNameMax) : NAME_MAX;
    // Refused now rather than after all the work, when the rename fails.
    if (final.filename().string().size() > nameMax) return cannotOpen(name, ENAMETOOLONG);
    std::string pattern = (folder / temporaryName(final.filename().string(), nameMax)).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return cannotOpen(name, errno);
    // mkstemp makes the file private: give it the mode (and where allowed
    // the owner) of the file it replaces, or the mode a new file gets.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) == 0) file.out = ::fdopen(fd, "wb");
    if (file.out == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return cannotOpen(name, error);
    }
    file.path = pattern;
    file.temporary = true;
    watchForSignals(pattern);
    return std::nullopt;
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::closeStream() {
    if (out != nullptr && !toStdout) std::fclose(out);
    out = nullptr;
}

bool OutputFile::commit() {
    bool written = true;
    if (out != nullptr) {
        written = std::fflush(out) == 0 && std::ferror(out) == 0;
        if (!toStdout) written = std::fclose(out) == 0 && written;
        out = nullptr;
    }
    if (written && temporary) {
        written = std::rename(path.c_str(), finalPath.c_str()) == 0;
        if (written) {
            pending = 0;
            temporary = false;
        }
    }
    if (!written) abandon();
    return written;
}

void OutputFile::abandon() {
    closeStream();
    if (temporary) ::unlink(path.c_str());
    if (temporary) pending = 0;
    temporary = false;
}
