#include "common/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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

void watchForSignals(const std::string& path) {
    if (path.size() >= sizeof pendingPath) return;
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    pending = 1;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2}) {
        // A signal the caller chose to ignore (nohup, or SIGXFSZ so that a
        // full file is a failed write) stays ignored.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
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
    const std::filesystem::path final(file.finalPath);
    std::string hidden = ".";
    hidden += final.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (final.parent_path() / hidden).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return cannotOpen(name, errno);
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the one a new file gets.
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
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
