/*
 * Gives a content directory and the running program one SHA-256 key, and records a passed check as
 * a small mark file named by that key. CheckedContentKey hashes build ids and content files;
 * ContentCheckedBefore looks for the mark, and RememberContentChecked writes it and prunes old
 * ones. Failures on the way to a key come back as an empty string, which both mark functions turn
 * away, as they do an empty directory, so the outcome is a full check.
 */
#include "apps/host/CheckedContent.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeptPasses = 48;

// A failed step clears `ok` for good: later Add calls do nothing and Hex returns an empty string.
// `ctx` must stay declared before `ok`, whose initialiser uses it.
struct Digest {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    void Add(const void* data, std::size_t size) {
        if (ok && size) ok = EVP_DigestUpdate(ctx.get(), data, size) == 1;
    }
    // The length goes in first so that neighbouring texts cannot run together: "ab" then "c"
    // hashes differently from "a" then "bc".
    void AddText(const std::string& text) {
        const std::uint64_t size = text.size();
        Add(&size, sizeof size);
        Add(text.data(), text.size());
    }
    // Finalises the context, so it can be called once per Digest. Each byte gives two digits, high
    // half first: 0xAF becomes "af".
    std::string Hex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &n) != 1) return {};
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < n; ++i) {
            hex += digits[out[i] >> 4];
            hex += digits[out[i] & 15];
        }
        return hex;
    }
};

// The GNU build ids of every image loaded into this process (the program first), in load
// order; false when the program has none (then nothing tells two builds of it apart).
bool AddBuildIds(Digest& digest) {
    struct Walk {
        Digest* digest;
        bool programHasId = false;
        int index = 0;
    } walk{&digest};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& w = *static_cast<Walk*>(data);
            const bool program = w.index++ == 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE) continue;
                const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
                const unsigned char* end = p + ph.p_memsz;
                // A note is a header, then a name and a descriptor, each padded to four bytes: a
                // length of 5 takes 8, a length of 20 stays 20. The header is copied out with
                // memcpy because `p` need not be aligned for it.
                while (p + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, p, sizeof note);
                    const unsigned char* name = p + sizeof note;
                    const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
                    const unsigned char* next = desc + ((note.n_descsz + 3) & ~3u);
                    // A note reaching past its segment ends the walk before its name or descriptor
                    // is read.
                    if (next > end) break;
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                        w.digest->AddText(std::string(reinterpret_cast<const char*>(desc), note.n_descsz));
                        if (program) w.programHasId = true;
                    }
                    p = next;
                }
            }
            // Zero tells dl_iterate_phdr to go on to the next image.
            return 0;
        },
        &walk);
    return walk.programHasId;
}

// A variable set to nothing counts as unset, so the caller moves on to its next choice.
fs::path FromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

}  // namespace

fs::path CheckedContentDir() {
    fs::path base = FromEnv("QM_CACHE_DIR");
    if (base == "off") return {};
    if (base.empty()) {
        // A relative XDG_CACHE_HOME is passed over in favour of HOME.
        if (fs::path xdg = FromEnv("XDG_CACHE_HOME"); !xdg.empty() && xdg.is_absolute()) base = xdg / "quillmoor-ops";
        else if (fs::path home = FromEnv("HOME"); !home.empty()) base = home / ".cache" / "quillmoor-ops";
    }
    return base.empty() ? fs::path() : base / "checked-content";
}

std::string CheckedContentKey(const fs::path& contentDir) {
    Digest digest;
    // Part of every key: changing this text makes all earlier marks miss.
    digest.AddText("quillmoor content check 1");
    if (!AddBuildIds(digest)) return {};
    std::vector<std::string> files;
    std::error_code ec;
    // Through linked directories too: the loader reads whatever a name leads to.
    for (fs::recursive_directory_iterator it(contentDir, fs::directory_options::follow_directory_symlink, ec), end;
         it != end; it.increment(ec)) {
        if (ec) return {};
        // Names are taken relative to the content directory, so the same tree gives the same key
        // wherever it lies.
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), contentDir, ec).generic_string());
        if (ec) return {};
    }
    // Catches a directory that could not be opened and an increment that failed, since both leave
    // the iterator at its end and skip the test inside the loop.
    if (ec) return {};
    // Directory order is unspecified; without the sort, equal content could give different keys.
    std::sort(files.begin(), files.end());
    std::vector<char> bytes;
    for (const std::string& name : files) {
        std::ifstream in(contentDir / name, std::ios::binary);
        if (!in) return {};
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0) return {};
        in.seekg(0);
        bytes.resize(static_cast<std::size_t>(size));
        if (size > 0 && !in.read(bytes.data(), size)) return {};
        digest.AddText(name);
        const std::uint64_t n = bytes.size();
        digest.Add(&n, sizeof n);
        digest.Add(bytes.data(), bytes.size());
    }
    return digest.Hex();
}

bool ContentCheckedBefore(const fs::path& dir, const std::string& key) {
    if (dir.empty() || key.empty()) return false;
    std::error_code ec;
    const fs::path mark = dir / key;
    if (!fs::is_regular_file(mark, ec)) return false;
    fs::last_write_time(mark, fs::file_time_type::clock::now(), ec);  // recently used: kept longer
    return true;
}

void RememberContentChecked(const fs::path& dir, const std::string& key) {
    if (dir.empty() || key.empty()) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return;
    // Written aside and renamed, so a start running beside this one never sees half a mark.
    const fs::path temp = dir / (key + ".tmp" + std::to_string(::getpid()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << "passed\n";
        // Flushed before the rename so that a failed write, as on a full disk, leaves no mark.
        if (!out.flush()) {
            out.close();
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, dir / key, ec);
    if (ec) {
        fs::remove(temp, ec);
        return;
    }
    std::vector<std::pair<fs::file_time_type, fs::path>> marks;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code timeError;
        auto when = it->last_write_time(timeError);
        if (!timeError && it->is_regular_file(timeError)) marks.emplace_back(when, it->path());
    }
    if (marks.size() <= kKeptPasses) return;
    std::sort(marks.begin(), marks.end());
    // Oldest first: with 50 marks, indexes 0 and 1 go. Adding to `i` avoids an unsigned
    // subtraction.
    for (std::size_t i = 0; i + kKeptPasses < marks.size(); ++i) fs::remove(marks[i].second, ec);
}

}  // namespace host
