#pragma once
// The persistent data directory: small text files (JSON saves) that live across runs. A write
// replaces the whole file atomically: a reader, or the next launch after a crash at any moment,
// sees either the old content or the new one under the file's name, never a mix or a truncated
// file.
//
// Paths given to it are relative to the directory and may not leave it: absolute paths, `..`
// components and symbolic links inside the directory are refused with an error (a link would
// let a write land outside it), and so are the names reserved for the preference store.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace engine {

class Trace;

class DataDir {
public:
    /// Opens the directory `root`, creating it (and its parents) when missing. Temporary files
    /// left behind by a write that was interrupted by a crash are removed. On failure returns
    /// null and, when `error` is given, a message naming the directory.
    static std::unique_ptr<DataDir> Open(const std::filesystem::path& root, Trace* trace,
                                         std::string* error);

    /// Replaces (or creates) the file with `text`, flushed to the device before returning, and
    /// traces a `file` write record. When the file still is the one this directory last wrote
    /// (same file, untouched since) with that very text, it is already on the device as asked:
    /// the record is traced and the disk left alone. Subdirectories in the path are created. Returns false with
    /// a message naming the file when the path is refused or the write failed; the previous
    /// content is then untouched.
    bool WriteText(std::string_view relativePath, std::string_view text, std::string* error);
    /// The file's content; nullopt when it is absent, the path is refused, or it cannot be read
    /// (then `error`, when given, says why; it is left empty for a plain absent file).
    std::optional<std::string> ReadText(std::string_view relativePath,
                                        std::string* error = nullptr) const;
    bool Exists(std::string_view relativePath) const;
    /// Removes the file and traces a `file` delete record. Returns true when the file is gone
    /// afterwards (also when it was never there; then nothing is traced).
    bool Delete(std::string_view relativePath, std::string* error = nullptr);

    const std::filesystem::path& Root() const { return root_; }
    /// Where writes are traced from now on (null: nowhere).
    void SetTrace(Trace* trace) { trace_ = trace; }

    /// Names at the top of the directory that belong to someone else (the preference store's
    /// file and its companions): paths naming them are refused.
    void Reserve(std::vector<std::string> names) { reserved_ = std::move(names); }

    /// The file `relativePath` names inside the directory, or nullopt (and `error`) when the
    /// path is empty, absolute, has a `..` component, passes through a symbolic link inside the
    /// directory, or names a reserved file.
    std::optional<std::filesystem::path> Resolve(std::string_view relativePath,
                                                 std::string* error) const;

private:
    DataDir(std::filesystem::path root, Trace* trace) : root_(std::move(root)), trace_(trace) {}
    std::filesystem::path root_;
    Trace* trace_ = nullptr;
    std::vector<std::string> reserved_;
    // What the last completed write of each file left: its text and the file's identity then.
    struct Written {
        std::string text;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{}, changed{};
    };
    std::unordered_map<std::string, Written> written_;
};

}  // namespace engine
