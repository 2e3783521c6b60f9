/*
 * Sets up where a recording is written and finishes it, choosing one of three ways. "-" means the
 * standard output. Devices and FIFOs are written in place. Anything else is written to a hidden
 * temporary file beside the target, which commit() renames over the target. The caller calls
 * open(), then writes through stream() (or closes it and writes writePath() itself), then calls
 * commit() or abandon(). The destructor abandons, so a file never committed is removed. While a
 * temporary file exists, its path is also kept in a static buffer so that a fatal signal can
 * unlink it before the process dies.
 */
#include "record/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The files the presentation reads, as it names them.
constexpr const char* kDataFiles[] = {"data/music.ogg", "data/font.bmp", "data/1.bmp"};

// The temporary file of the run, for a signal handler to remove: a run cut
// short leaves nothing behind either.
char pendingPath[4096];
// Set only after pendingPath has been copied in full, and cleared once the file is renamed or
// removed, so the handler never unlinks a half-copied path or the finished file.
volatile sig_atomic_t pending = 0;

// Resetting to the default action and raising the signal again ends the process with the status of
// the signal that arrived.
void removePendingAndDie(int signal) {
    if (pending != 0) ::unlink(pendingPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void watchForSignals(const std::string& path) {
    // A path that does not fit in the buffer (terminator included) is not registered with the
    // handler.
    if (path.size() >= sizeof pendingPath) return;
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    pending = 1;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2})
        ::sigaction(signal, &action, nullptr);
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
    // Something exists that is not a regular file. A directory is refused; anything else (a
    // device, a FIFO) is opened as it is, because it cannot be replaced by a rename.
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return cannotOpen(name, EISDIR);
        file.out = std::fopen(name.c_str(), "wb");
        if (file.out == nullptr) return cannotOpen(name, errno);
        file.path = name;
        file.isSpecial = true;
        return std::nullopt;
    }
    // Through a link to the file it names: the link stays a link.
    std::error_code ignored;
    struct stat link {};
    // Errors from weakly_canonical are ignored, and an empty result falls back to the name as
    // given.
    const bool isLink = ::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    const std::filesystem::path target =
        isLink ? std::filesystem::weakly_canonical(name, ignored) : std::filesystem::path(name);
    file.finalPath = target.empty() ? name : target.string();
    // Example: out/show.cast gives out/.show.cast.XXXXXX, whose Xs mkstemp replaces. Being in the
    // same directory keeps the later rename on one file system.
    std::string hidden = ".";
    hidden += std::filesystem::path(file.finalPath).filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (std::filesystem::path(file.finalPath).parent_path() / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return cannotOpen(name, errno);
    // mkstemp makes the file private: give it the mode of the file it
    // replaces, or the one a new file gets.
    mode_t mode = 0;
    if (::stat(file.finalPath.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put straight back; with
        // the mask 022 a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    (void)::fchmod(fd, mode);
    file.out = ::fdopen(fd, "wb");
    // errno is saved before close and unlink can change it.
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

// The flush and close results are combined so that an error at either step counts. Only after a
// successful rename does the signal handler stop watching the path.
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
    // On any failure the temporary file is removed, so the target keeps its old contents.
    if (!written) abandon();
    return written;
}

void OutputFile::abandon() {
    closeStream();
    if (temporary) ::unlink(path.c_str());
    if (temporary) pending = 0;
    temporary = false;
}

// Compares device and inode, so a hard link or another spelling of a data file's path is caught
// too. A target that does not exist yet cannot match.
std::optional<std::string> dataFileNamed(const std::string& out) {
    struct stat target {};
    if (out == "-" || ::stat(out.c_str(), &target) != 0) return std::nullopt;
    for (const char* data : kDataFiles) {
        struct stat st {};
        if (::stat(data, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return data;
    }
    return std::nullopt;
}
