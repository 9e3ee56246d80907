// File helpers for the store and the credentials (POSIX calls where durability or permissions matter).
#include "platform/store/StoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/core/Str.h"

namespace sk::storefiles {
namespace fs = std::filesystem;

namespace {

std::string errnoText() {
    return std::strerror(errno);
}

// Owns one descriptor, with a negative value meaning none. The early failure returns below rely on
// the destructor to close it, and their message is built before that close can change errno.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind so that the destructor does not close the same number again, which by then
    // could belong to another open file.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A rename is a change to the directory, so flushing the file alone does not make the new name
// survive a power loss.
Status syncDirectory(const fs::path& directory) {
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return fail(str("cannot open directory ", directory.string(), ": ", errnoText()));
    if (::fsync(fd.get()) != 0)
        return fail(str("cannot flush directory ", directory.string(), ": ", errnoText()));
    return {};
}

// UTC time to the second, 16 characters plus the terminator. Two calls within one second give the
// same text, so moveAside still has to look for a free name.
std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

}  // namespace

Status ensurePrivateDirectory(const fs::path& directory) {
    std::error_code ec;
    // A directory that already exists is accepted as it is, with its permissions unchanged.
    if (fs::is_directory(directory, ec)) return {};
    // Walk down from the first missing ancestor so that only the directories created here get 0700.
    fs::path current;
    for (const auto& part : directory) {
        current /= part;
        if (fs::is_directory(current, ec)) continue;
        // EEXIST is tolerated because another process may create the directory between the check
        // and mkdir. If something other than a directory holds the final name, the check after the
        // loop reports it.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(str("cannot create directory ", current.string(), ": ", errnoText()));
    }
    if (!fs::is_directory(directory, ec))
        return fail(str(directory.string(), " exists but is not a directory"));
    return {};
}

Status writePrivateFileAtomically(const fs::path& file, std::string_view bytes) {
    // The temporary file sits beside the target because rename replaces a file atomically only
    // within one file system.
    fs::path temporary = file;
    temporary += str(".tmp-", ::getpid());
    ::unlink(temporary.c_str());  // a leftover of an earlier crash of this same process id holds nothing
    // O_EXCL refuses a name that already exists, even a symbolic link, so the bytes go only into a
    // file created here with mode 0600.
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail(str("cannot create ", temporary.string(), ": ", errnoText()));
    size_t written = 0;
    while (written < bytes.size()) {
        // write may accept fewer bytes than asked, so each pass continues from the count so far.
        // Empty input skips the loop and produces an empty file.
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The text is taken before unlink, which may overwrite errno.
            std::string why = errnoText();
            ::unlink(temporary.c_str());
            return fail(str("cannot write ", temporary.string(), ": ", why));
        }
        written += static_cast<size_t>(n);
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name pointing at incomplete data.
    if (::fsync(fd.get()) != 0) {
        std::string why = errnoText();
        ::unlink(temporary.c_str());
        return fail(str("cannot flush ", temporary.string(), ": ", why));
    }
    ::close(fd.release());
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        std::string why = errnoText();
        ::unlink(temporary.c_str());
        return fail(str("cannot replace ", file.string(), ": ", why));
    }
    // A bare file name has no parent path, so the current directory is flushed instead.
    return syncDirectory(file.has_parent_path() ? file.parent_path() : fs::path("."));
}

Result<std::string> readFileBounded(const fs::path& file, size_t maxBytes) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(str("cannot open ", file.string(), ": ", errnoText()));
    struct stat info {};
    // The checks use the open descriptor, so they describe the very file being read even if the
    // path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return fail(str("cannot read ", file.string(), ": ", errnoText()));
    if (!S_ISREG(info.st_mode)) return fail(str(file.string(), " is not a regular file"));
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return fail(str(file.string(), " is larger than ", maxBytes, " bytes"));
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(str("cannot read ", file.string(), ": ", errnoText()));
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        // Checked again while reading, since the file may grow after fstat reported its size.
        if (out.size() > maxBytes) return fail(str(file.string(), " is larger than ", maxBytes, " bytes"));
    }
    return out;
}

Result<bool> restrictToUser(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return fail(str("cannot inspect ", file.string(), ": ", errnoText()));
    // 0077 covers the group and other bits. Mode 0644 leaves 0044 here and becomes 0600 below,
    // while 0600 leaves 0 and returns false with nothing changed.
    if ((info.st_mode & 0077) == 0) return false;
    if (::chmod(file.c_str(), info.st_mode & 0700) != 0)
        return fail(str("cannot restrict the permissions of ", file.string(), ": ", errnoText()));
    return true;
}

Result<fs::path> moveAside(const fs::path& file, std::string_view reason,
                           std::initializer_list<std::string_view> companionSuffixes) {
    std::string stem = str(file.string(), ".", reason, "-", utcStamp());
    fs::path target = stem;
    std::error_code ec;
    // rename would silently replace an existing target, so a taken name gets -1, -2 and so on, up
    // to -1000. symlink_status does not follow links, so a dangling link counts as taken too.
    for (int n = 1; fs::symlink_status(target, ec).type() != fs::file_type::not_found; ++n) {
        if (n > 1000) return fail(str("cannot find a free name to set ", file.string(), " aside"));
        target = str(stem, "-", n);
    }
    if (::rename(file.c_str(), target.c_str()) != 0)
        return fail(str("cannot set ", file.string(), " aside as ", target.string(), ": ", errnoText()));
    for (std::string_view suffix : companionSuffixes) {
        fs::path companion = str(file.string(), suffix);
        if (fs::symlink_status(companion, ec).type() == fs::file_type::not_found) continue;
        // The suffix goes after the complete new name, counter included, so the companion still
        // matches its main file: "x-wal" follows "x.bad-<time>-1" as "x.bad-<time>-1-wal".
        fs::path companionTarget = str(target.string(), suffix);
        if (::rename(companion.c_str(), companionTarget.c_str()) != 0)
            return fail(str("cannot set ", companion.string(), " aside: ", errnoText()));
    }
    return target;
}

}  // namespace sk::storefiles
