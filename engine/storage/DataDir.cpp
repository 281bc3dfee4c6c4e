/*
 * Stores text files under one root directory and replaces each of them as a whole. Reads, writes,
 * deletions and existence checks all pass their relative name through Resolve first, which yields
 * a path below the root or a refusal. A write fills a temporary file beside the target, flushes
 * it, renames it over the target and then syncs the directory; opening the directory sweeps up
 * temporaries that an interrupted write left. The written_ map remembers the text and file
 * identity of completed writes, so an identical repeat can skip the disk, and a deletion drops its
 * entry. Trace records follow success, not the attempt.
 */
#include "engine/storage/DataDir.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/FileWrite.h"
#include "engine/core/Trace.h"

namespace engine {
namespace {

// Marks the temporary file of a write in progress; nothing else in the directory carries it.
constexpr std::string_view kTempMarker = ".qmtmp-";

std::string ErrnoText(int code) { return std::error_code(code, std::generic_category()).message(); }

// Closes a descriptor when a write ends, whatever the outcome.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor() { Close(); }
    // Hands back the result of close so a write can treat a failed close as a failed write.
    // Setting fd to -1 makes a second call, such as the destructor's, do nothing; closing the same
    // number twice could hit a descriptor opened since.
    int Close() {
        int rc = 0;
        if (fd >= 0) rc = ::close(fd);
        fd = -1;
        return rc;
    }
};

// Makes a rename or unlink in `dir` itself durable. Best effort: the file's content is already
// safe when this runs, and some file systems refuse to sync a directory.
void SyncDirectory(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::unique_ptr<DataDir> DataDir::Open(const std::filesystem::path& root, Trace* trace,
                                       std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) {
        if (error) {
            *error = "data directory '" + root.string() + "': cannot create it: " +
                     (ec ? ec.message() : std::string("not a directory"));
        }
        return nullptr;
    }
    // A write killed between creating its temporary file and renaming it leaves the file behind.
    std::vector<std::filesystem::path> stale;
    // Matches are collected first and removed after the walk, so the tree does not change under
    // the iterator. An error ends the scan early but does not fail the open, and neither does a
    // leftover that cannot be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) &&
            it->path().filename().string().find(kTempMarker) != std::string::npos) {
            stale.push_back(it->path());
        }
    }
    for (const auto& path : stale) std::filesystem::remove(path, ec);
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<DataDir>(new DataDir(root, trace));
}

std::optional<std::filesystem::path> DataDir::Resolve(std::string_view relativePath,
                                                      std::string* error) const {
    auto refuse = [&](const char* why) -> std::optional<std::filesystem::path> {
        if (error) {
            *error = "data directory '" + root_.string() + "': refused path '" +
                     std::string(relativePath) + "': " + why;
        }
        return std::nullopt;
    };
    if (relativePath.empty()) return refuse("empty");
    if (relativePath.find('\0') != std::string_view::npos) return refuse("contains a NUL byte");
    std::filesystem::path path{std::string(relativePath)};
    if (path.is_absolute() || path.has_root_path()) return refuse("absolute paths are not allowed");
    // Checked before normalising, which would fold "a/../b" into "b" and hide the component.
    for (const auto& part : path) {
        if (part == "..") return refuse("'..' is not allowed");
    }
    // Reduces different spellings to one, so "./a//b.json" becomes "a/b.json" and the comparison
    // with reserved names below cannot be sidestepped by an extra "./". A trailing slash, as in
    // "saves/", leaves no filename and is refused.
    std::filesystem::path normal = path.lexically_normal();
    if (normal.empty() || normal == "." || !normal.has_filename()) return refuse("names no file");
    // A file saved under such a name would be deleted by the sweep in the next Open.
    if (normal.filename().string().find(kTempMarker) != std::string::npos) {
        return refuse("the name is reserved for temporary files");
    }
    // The whole normalised path is compared, so a reserved name blocks only that file at the top;
    // the same filename in a subdirectory is allowed.
    for (const auto& name : reserved_) {
        if (normal == std::filesystem::path(name)) return refuse("the name is reserved for the preference store");
    }
    // Every directory on the way (and the file itself) must be what it says, not a link that
    // leads elsewhere.
    std::filesystem::path walked = root_;
    // The walk begins below root_, so the root itself may be reached through a link.
    for (const auto& part : normal) {
        walked /= part;
        struct stat info {};
        if (::lstat(walked.c_str(), &info) != 0) break;  // the rest does not exist yet
        if (S_ISLNK(info.st_mode)) return refuse("symbolic links inside the data directory are not followed");
    }
    return root_ / normal;
}

namespace {
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
}  // namespace

bool DataDir::WriteText(std::string_view relativePath, std::string_view text, std::string* error) {
    auto target = Resolve(relativePath, error);
    if (!target) return false;
    auto traceWrite = [&] {
        if (trace_) {
            trace_->Write("file", {{"op", "write"},
                                   {"path", target->lexically_relative(root_).generic_string()}});
        }
    };
    // Saves repeat themselves (a screen saves every record it shows): the same text over the
    // file this directory wrote and flushed, untouched since, needs no second flush.
    const std::string key = target->string();
    if (auto it = written_.find(key); it != written_.end()) {
        const Written& w = it->second;
        struct stat now {};
        // Text alone is not enough, since something else may have changed the file. Device and
        // inode reveal a replacement, size and modification time an edit, and the change time an
        // edit whose modification time was set back.
        if (w.text == text && ::lstat(target->c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == w.device &&
            now.st_ino == w.inode && now.st_size == w.size && SameTime(now.st_mtim, w.modified) &&
            SameTime(now.st_ctim, w.changed)) {
            traceWrite();
            return true;
        }
        // Dropped before the new write begins, so if that write fails no stale entry can let a
        // later call skip the disk.
        written_.erase(it);
    }
    auto fail = [&](std::string what, int code) {
        if (error) {
            *error = "data file '" + target->string() + "': " + what + ": " + ErrnoText(code);
        }
        return false;
    };

    std::filesystem::path dir = target->parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot create its directory", ec.value());

    // The temporary file sits beside the target so the rename stays within one file system.
    std::string tempName = (dir / ".").string();
    // The directory path ends in "/." here, so the filename joins the dot: "a.json" gives the
    // hidden name ".a.json.qmtmp-XXXXXX".
    tempName += target->filename().string();
    tempName += kTempMarker;
    tempName += "XXXXXX";
    // mkostemp replaces the X's in place, so it needs a writable, NUL-terminated buffer;
    // afterwards the buffer holds the real name for the rename and the cleanup.
    std::vector<char> tempPath(tempName.begin(), tempName.end());
    tempPath.push_back('\0');
    FileDescriptor file(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (file.fd < 0) return fail("cannot create a temporary file", errno);
    auto failAndClean = [&](std::string what) {
        // Saved first, because the close and unlink that follow may overwrite errno.
        int code = errno;
        file.Close();
        ::unlink(tempPath.data());
        return fail(std::move(what), code);
    };
    // mkostemp creates the file readable by its owner only, and the rename carries the temporary
    // file's mode over to the target.
    if (::fchmod(file.fd, 0644) != 0) return failAndClean("cannot set permissions");
    if (!WriteAll(file.fd, text)) return failAndClean("cannot write");
    // The content must be on the device before the name points at it, or a power cut could
    // leave an empty file under the target name.
    if (::fsync(file.fd) != 0) return failAndClean("cannot flush");
    if (file.Close() != 0) {
        int code = errno;
        ::unlink(tempPath.data());
        return fail("cannot close", code);
    }
    if (::rename(tempPath.data(), target->c_str()) != 0) {
        int code = errno;
        ::unlink(tempPath.data());
        return fail("cannot replace", code);
    }
    SyncDirectory(dir);
    // Taken after the rename, which can itself update the change time; an earlier snapshot might
    // not match on the next call. If lstat fails, no entry is kept and the next write simply goes
    // to disk.
    if (struct stat now {}; ::lstat(target->c_str(), &now) == 0 && S_ISREG(now.st_mode))
        written_[key] = {std::string(text), now.st_dev, now.st_ino, now.st_size, now.st_mtim, now.st_ctim};

    traceWrite();
    return true;
}

std::optional<std::string> DataDir::ReadText(std::string_view relativePath,
                                             std::string* error) const {
    auto path = Resolve(relativePath, error);
    if (!path) return std::nullopt;
    auto fail = [&](std::string what, int code) -> std::optional<std::string> {
        if (error) *error = "data file '" + path->string() + "': " + what + ": " + ErrnoText(code);
        return std::nullopt;
    };
    // O_NOFOLLOW makes the open fail if the last component is a symbolic link by now, even though
    // Resolve has already looked.
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Absence is told apart from failure by the empty error. A missing parent directory counts
        // as absence too.
        if (errno == ENOENT) {
            if (error) error->clear();
            return std::nullopt;
        }
        return fail("cannot open", errno);
    }
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return fail("cannot read", errno);
    // Opening a directory read-only succeeds, so it has to be caught here.
    if (!S_ISREG(info.st_mode)) return fail("cannot read", EISDIR);
    std::string text;
    // Only a size hint: the loop reads until end of file, so a file that has grown since is still
    // read to its end.
    text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal arrived before any data was read; trying again loses nothing.
            if (errno == EINTR) continue;
            return fail("cannot read", errno);
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (error) error->clear();
    return text;
}

// A refused path counts as not existing, so a reserved name gives false even when its file is
// there.
bool DataDir::Exists(std::string_view relativePath) const {
    auto path = Resolve(relativePath, nullptr);
    std::error_code ec;
    return path && std::filesystem::is_regular_file(*path, ec);
}

bool DataDir::Delete(std::string_view relativePath, std::string* error) {
    auto path = Resolve(relativePath, error);
    if (!path) return false;
    // Forgotten before the unlink, whatever its outcome, so a later write of the same text creates
    // the file afresh.
    written_.erase(path->string());
    if (::unlink(path->c_str()) != 0) {
        if (errno == ENOENT) return true;
        if (error) *error = "data file '" + path->string() + "': cannot delete: " + ErrnoText(errno);
        return false;
    }
    SyncDirectory(path->parent_path());
    if (trace_) {
        trace_->Write("file", {{"op", "delete"},
                               {"path", path->lexically_relative(root_).generic_string()}});
    }
    return true;
}

}  // namespace engine
