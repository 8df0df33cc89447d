#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// An open descriptor that closes itself.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// The modes of the folders that openLinkFreeFolder makes on its way (the
// umask may take more away).
struct MissingFolderModes
{
    mode_t parents = 0775;
    mode_t folder = 0775;
};

// Opens the folder at `path`, an absolute path with no link left in it (see
// followLinksForWriting), one part at a time from the root and never
// following a link: a part that became a link since the path was followed
// fails with ELOOP instead of leading elsewhere. With `make`, a missing part
// is made on the way. Returns an O_PATH descriptor of the folder (good for the
// "at" calls: openat, mkdirat, renameat, fstatat), or an invalid one with
// `error` set to the system's error number.
Descriptor openLinkFreeFolder(const QString &path, int &error, std::optional<MissingFolderModes> make = {});

// Opens the folder as above for reading its names or changing its mode
// (O_RDONLY); the same errors.
Descriptor openLinkFreeFolderForReading(const QString &path, int &error);
