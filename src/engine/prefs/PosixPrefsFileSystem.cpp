#include "engine/prefs/PosixPrefsFileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bl {
namespace {

// Closes on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return _fd; }
    /// Closes now and reports the result, which can carry a late write error.
    int Close() {
        const int result = ::close(_fd);
        _fd = -1;
        // On Linux the descriptor is gone even after EINTR, and the data was flushed before.
        return result == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int _fd;
};

int FlushDescriptor(int fd) {
#if defined(__APPLE__)
    // fsync on Apple systems does not reach the platters; F_FULLFSYNC does where it is supported.
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
        return 0;
    }
#endif
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

PosixPrefsFileSystem& PosixPrefsFileSystem::Shared() {
    static PosixPrefsFileSystem instance;
    return instance;
}

PrefsReadResult PosixPrefsFileSystem::ReadFile(const std::filesystem::path& file, std::size_t maxBytes) {
    PrefsReadResult result;
    // O_NONBLOCK: opening a FIFO must not wait for a writer. O_NOFOLLOW: a link is not our file.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            result.status = PrefsReadStatus::Missing;
        } else if (error == ELOOP || error == ENXIO) {
            result.status = PrefsReadStatus::NotRegular;
        } else {
            result.status = PrefsReadStatus::Failed;
            result.error = error;
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        result.status = PrefsReadStatus::Failed;
        result.error = errno;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = PrefsReadStatus::NotRegular;
        return result;
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes) {
        result.status = PrefsReadStatus::TooLarge;
        return result;
    }

    // One byte more than allowed tells a file that grew after fstat.
    result.bytes.resize(maxBytes + 1);
    std::size_t filled = 0;
    while (filled < result.bytes.size()) {
        const ssize_t n = ::read(fd.Get(), result.bytes.data() + filled, result.bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.status = PrefsReadStatus::Failed;
            result.error = errno;
            result.bytes.clear();
            return result;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) {
        result.status = PrefsReadStatus::TooLarge;
        result.bytes.clear();
        return result;
    }
    result.bytes.resize(filled);
    result.status = PrefsReadStatus::Read;
    return result;
}

PrefsFsResult PosixPrefsFileSystem::WriteFileDurably(const std::filesystem::path& file,
                                                     std::span<const uint8_t> bytes) {
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
        return {errno, "creating"};
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {errno, "writing"};
        }
        if (n == 0) {
            return {EIO, "writing"};
        }
        written += static_cast<std::size_t>(n);
    }
    if (const int error = FlushDescriptor(fd.Get()); error != 0) {
        return {error, "flushing"};
    }
    if (const int error = fd.Close(); error != 0) {
        return {error, "closing"};
    }
    return {};
}

PrefsFsResult PosixPrefsFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? PrefsFsResult{} : PrefsFsResult{errno, "renaming"};
}

PrefsFsResult PosixPrefsFileSystem::Remove(const std::filesystem::path& file) {
    return ::unlink(file.c_str()) == 0 ? PrefsFsResult{} : PrefsFsResult{errno, "removing"};
}

PrefsFsResult PosixPrefsFileSystem::FlushFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return {errno, "opening the folder"};
    }
    const int error = FlushDescriptor(fd.Get());
    // Some file systems cannot flush a folder at all; their renames are as durable as they get.
    if (error != 0 && error != EINVAL && error != ENOTSUP) {
        return {error, "flushing the folder"};
    }
    if (s_folderFlushed != nullptr) {
        s_folderFlushed();
    }
    return {};
}

bool PosixPrefsFileSystem::Exists(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR;
}

} // namespace bl
