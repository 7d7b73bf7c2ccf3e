#include "host/message/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <span>

#include "host/message/editor_message.h"
#include "io/input.h"
#include "io/output.h"
#include "io/windows/posix_files.h"
#include "message/picture.h"
#include "png/png_codec.h"

namespace host {

QUELM_WINDOWS_FILE_CALLS

namespace {

// A picture for the sign is tiny; room for a large one full of metadata, not for anything big.
constexpr std::size_t kMaxPictureFileBytes = std::size_t{16} << 20;

// Whether the file at `path` is a regular file that starts like a PNG (false when it cannot be
// read: the message file reader then says why). A stream is not looked into, which would take
// its first bytes.
bool starts_as_png(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    std::array<std::uint8_t, 8> start{};
    const ssize_t got =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read(fd, start.data(), start.size()) : 0;
    close(fd);
    return got == static_cast<ssize_t>(start.size()) && png::is_png(start);
}

}  // namespace

io::Result<std::vector<std::uint8_t>> read_picture_file(const std::string& option,
                                                        const std::string& path) {
    using Columns = io::Result<std::vector<std::uint8_t>>;
    // A regular file only, as for --load: a FIFO or a device is refused at once, not waited on.
    const io::Result<std::string> bytes = io::read_regular_file(path, kMaxPictureFileBytes);
    if (!bytes) return Columns::failure(option + ": " + bytes.error());
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                             bytes->size());
    const std::string prefix = option + ": " + io::file_words({option, path}, false) + ": ";
    const io::Result<message::RgbaPicture> decoded =
        png::read_png(data, message::kPictureMaxWidth, message::kPictureMaxHeight);
    if (!decoded) return Columns::failure(prefix + decoded.error());
    Columns columns = message::picture_columns(*decoded);
    if (!columns) return Columns::failure(prefix + columns.error());
    return columns;
}

bool is_png_file(const std::string& path) {
    return starts_as_png(path);
}

io::Result<message::Message> read_message_or_picture(const std::string& path) {
    if (!starts_as_png(path)) return read_message_file(path);
    const io::Result<std::vector<std::uint8_t>> columns = read_picture_file("--load", path);
    if (!columns) return io::Result<message::Message>::failure(columns.error());
    return message::picture_message(*columns);
}

io::Result<message::Message> insert_picture_file(const std::string& path,
                                                 const std::optional<message::Message>& start) {
    const io::Result<std::vector<std::uint8_t>> columns = read_picture_file("--insert", path);
    if (!columns) return io::Result<message::Message>::failure(columns.error());
    io::Result<message::Message> inserted =
        message::insert_picture(start ? *start : message::blank_message(), *columns);
    if (!inserted)
        return io::Result<message::Message>::failure(
            "--insert: " + io::file_words({"--insert", path}, false) + ": " + inserted.error());
    return inserted;
}

}  // namespace host
