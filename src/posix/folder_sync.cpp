/*
 * Flushes a folder through a descriptor; the path form opens one for the call and passes it to the
 * other.
 */
#include "posix/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "posix/descriptor.h"

int SyncFolder(const std::string& path) {
    const Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) return errno;
    return SyncFolder(folder.get());
}

int SyncFolder(int folder) {
    return fsync(folder) == 0 ? 0 : errno;
}
