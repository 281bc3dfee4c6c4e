#pragma once
// Writes the whole of a text to a file descriptor: short writes are continued and an
// interrupted write is retried, so only a real failure comes back as false.
#include <cerrno>
#include <cstddef>
#include <string_view>

#include <unistd.h>

namespace engine {

inline bool WriteAll(int fd, std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += static_cast<std::size_t>(written);
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace engine
