/*
 * Keeps a tree of shared nodes in memory and answers file calls on it, with -1 and errno for a
 * failure. A call given a path resolves it with find, which yields the node, its name and the
 * folders on the way, and checks before it changes the tree. open ties a node to a descriptor
 * number, and calls on that number reach the node directly, so renaming or unlinking its name does
 * not disturb them. Lock state lies in the node but goes by descriptor number, so close has to
 * release it before the number is given out again.
 */
#include "scores/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zigzo {

namespace {

constexpr int FirstDescriptor = 3;
constexpr size_t MostOpen = 256;

int failWith(int error) {
    errno = error;
    return -1;
}

} // namespace

MemoryFileSystem::MemoryFileSystem() : root_(made(S_IFDIR | 0755)) {}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::made(mode_t mode) {
    auto node = std::make_shared<Node>();
    node->mode = mode;
    node->inode = ++inodes_;
    return node;
}

// Walks the path part by part, holding back the latest name until another part follows. Only then
// must it exist and be a folder, so a missing last name is no error: `node` is null and
// `folders.back()` is where it can be made. For "/scores/new", `folders` is the root and /scores,
// and `name` is "new". When `name` comes back empty without an error, `node` is set, and for the
// root `folders` is empty: callers must rule that out before using `folders.back()`.
MemoryFileSystem::Found MemoryFileSystem::find(const std::string& path) const {
    Found found;
    if (path.empty()) {
        found.error = ENOENT;
        return found;
    }
    std::string whole = path;
    if (path.front() != '/') {
        whole = working_;
        whole += '/';
        whole += path;
    }
    std::vector<std::string> names; // of the folders in `found.folders` after the root
    found.folders.push_back(root_);
    std::shared_ptr<Node> last = root_; // what the path has led to so far
    bool named = false;                 // `last` was reached by a name, not by "." or ".."
    for (size_t at = 0; at <= whole.size();) {
        size_t end = whole.find('/', at);
        if (end == std::string::npos) end = whole.size();
        const std::string part = whole.substr(at, end - at);
        at = end + 1;
        // Skipped before the held-back name is entered as a folder, so "/scores/" still ends in
        // the name "scores" and its slash only sets `folderOnly`.
        if (part.empty()) continue;
        if (named) { // the name before this one is a folder on the way
            if (!last) {
                found.error = ENOENT;
                return found;
            }
            found.folders.push_back(last);
            names.push_back(found.name);
            named = false;
        }
        // Even "." and ".." need a searchable folder to start from, so "file/.." fails with
        // ENOTDIR instead of being shortened away.
        const Node& folder = *found.folders.back();
        if (!S_ISDIR(folder.mode)) {
            found.error = ENOTDIR;
            return found;
        }
        if (!(folder.mode & S_IXUSR)) {
            found.error = EACCES;
            return found;
        }
        if (part == ".") {
            last = found.folders.back();
        } else if (part == "..") {
            // The root is its own parent, so "/.." stays there. `names` leaves out the root, and
            // the two lists must shrink together to keep `absolute` right.
            if (found.folders.size() > 1) {
                found.folders.pop_back();
                names.pop_back();
            }
            last = found.folders.back();
        } else {
            const auto entry = folder.names.find(part);
            last = entry == folder.names.end() ? nullptr : entry->second;
            found.name = part;
            named = true;
        }
    }
    if (named) {
        found.node = last;
        names.push_back(found.name);
        found.folderOnly = whole.back() == '/';
        // A missing name with a trailing slash is left to the caller: makeFolder accepts it, open
        // and putFile refuse it.
        if (found.node && found.folderOnly && !S_ISDIR(found.node->mode)) found.error = ENOTDIR;
    } else {
        // The path ends in ".", ".." or "/": the folder itself, by no name of its own.
        found.node = found.folders.back();
        // `folders` now ends at the parent; it is empty for the root, which is how rename tells
        // "/" from ".".
        found.folders.pop_back();
        found.name.clear();
        found.folderOnly = true;
    }
    // Appended piece by piece: GCC 12's -Wrestrict misreads "/" + name in optimised builds.
    for (const std::string& name : names) {
        found.absolute += '/';
        found.absolute += name;
    }
    if (found.absolute.empty()) found.absolute.push_back('/');
    return found;
}

std::string MemoryFileSystem::absolutePath(const std::string& path) const {
    const Found found = find(path);
    if (found.error) return {};
    return found.folderOnly && found.absolute != "/" ? found.absolute + "/" : found.absolute;
}

// The pointer leads into the map and holds until this descriptor is closed; opening others does
// not move it.
MemoryFileSystem::Descriptor* MemoryFileSystem::descriptor(int fd) {
    const auto open = open_.find(fd);
    return open == open_.end() ? nullptr : &open->second;
}

int MemoryFileSystem::open(const std::string& path, int flags, mode_t mode) {
    const int access = flags & O_ACCMODE;
    if (access != O_RDONLY && access != O_WRONLY && access != O_RDWR) return failWith(EINVAL);
    const bool reads = access != O_WRONLY;
    const bool writes = access != O_RDONLY;
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    // Asked before a file is made or emptied, so a full table leaves the tree as it was.
    if (open_.size() >= MostOpen) return failWith(EMFILE);
    std::shared_ptr<Node> node = found.node;
    if (!node) {
        if (!(flags & O_CREAT)) return failWith(ENOENT);
        if (found.folderOnly) return failWith(EISDIR);
        if (!(found.folders.back()->mode & S_IWUSR)) return failWith(EACCES);
        // The new file's own bits are not asked: one made with mode 0444 can still be written
        // through this descriptor.
        node = made(S_IFREG | (mode & 07777));
        found.folders.back()->names[found.name] = node;
    } else {
        if ((flags & O_CREAT) && (flags & O_EXCL)) return failWith(EEXIST);
        if (S_ISDIR(node->mode)) {
            if (writes || (flags & O_CREAT)) return failWith(EISDIR);
        } else if (flags & O_DIRECTORY) {
            return failWith(ENOTDIR);
        }
        if ((reads && !(node->mode & S_IRUSR)) || (writes && !(node->mode & S_IWUSR)))
            return failWith(EACCES);
        // Comes after every refusal, so an open that fails does not empty the file.
        if (writes && (flags & O_TRUNC)) node->bytes.clear();
    }
    int fd = FirstDescriptor;
    while (open_.contains(fd))
        ++fd;
    open_[fd] = Descriptor{node, flags, 0};
    return fd;
}

ssize_t MemoryFileSystem::read(int fd, char* buffer, size_t size) {
    Descriptor* open = descriptor(fd);
    if (!open || (open->flags & O_ACCMODE) == O_WRONLY) return failWith(EBADF);
    const Node& node = *open->node;
    if (S_ISDIR(node.mode)) return failWith(EISDIR);
    // The offset can lie past the end once the file has been cut; without this test the
    // subtraction below would wrap round.
    if (open->offset >= node.bytes.size()) return 0;
    const size_t count = std::min(size, node.bytes.size() - open->offset);
    std::memcpy(buffer, node.bytes.data() + open->offset, count);
    open->offset += count;
    return static_cast<ssize_t>(count);
}

// Permission was settled at open, so a later chmod does not stop a write. Folders do not get here,
// since open refuses them for writing.
ssize_t MemoryFileSystem::write(int fd, const char* data, size_t size) {
    Descriptor* open = descriptor(fd);
    if (!open || (open->flags & O_ACCMODE) == O_RDONLY) return failWith(EBADF);
    std::string& bytes = open->node->bytes;
    if (open->flags & O_APPEND) open->offset = bytes.size();
    // A gap left by cutting the file below the offset is filled with zeros: offset 10 in an
    // emptied file and 3 bytes to write make 13 bytes, the first ten zero.
    if (bytes.size() < open->offset + size) bytes.resize(open->offset + size);
    std::memcpy(bytes.data() + open->offset, data, size);
    open->offset += size;
    return static_cast<ssize_t>(size);
}

int MemoryFileSystem::fsync(int fd) {
    return descriptor(fd) ? 0 : failWith(EBADF);
}

int MemoryFileSystem::close(int fd) {
    Descriptor* open = descriptor(fd);
    if (!open) return failWith(EBADF);
    // Must come before the erase, as flock looks the descriptor up. A lock left behind would pass
    // to whichever open gets the number next.
    flock(fd, LOCK_UN);
    open_.erase(fd);
    return 0;
}

namespace {

// A template because `Node` is private to the class: a free function cannot name the type, but can
// have it deduced.
template <typename Node> void describe(const Node& node, struct stat& result) {
    result = {};
    result.st_mode = node.mode;
    result.st_ino = node.inode;
    result.st_nlink = 1;
    result.st_uid = node.owner;
    result.st_gid = node.group;
    result.st_size = static_cast<off_t>(node.bytes.size());
    result.st_blksize = 4096;
    // Units of 512 bytes, rounded up: 17 bytes take one, 513 take two, an empty file none.
    result.st_blocks = static_cast<blkcnt_t>((node.bytes.size() + 511) / 512);
}

} // namespace

int MemoryFileSystem::fstat(int fd, struct stat& result) {
    const Descriptor* open = descriptor(fd);
    if (!open) return failWith(EBADF);
    describe(*open->node, result);
    return 0;
}

int MemoryFileSystem::fchmod(int fd, mode_t mode) {
    const Descriptor* open = descriptor(fd);
    if (!open) return failWith(EBADF);
    open->node->mode = (open->node->mode & S_IFMT) | (mode & 07777);
    return 0;
}

int MemoryFileSystem::fchown(int fd, uid_t owner, gid_t group) {
    const Descriptor* open = descriptor(fd);
    if (!open) return failWith(EBADF);
    if (owner != static_cast<uid_t>(-1)) open->node->owner = owner;
    if (group != static_cast<gid_t>(-1)) open->node->group = group;
    return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    const Found source = find(from);
    if (source.error) return failWith(source.error);
    if (!source.node) return failWith(ENOENT);
    // A path with no name of its own has no entry to move. No folders above it means the root,
    // hence EBUSY; otherwise it ended in "." or "..", hence EINVAL.
    if (source.name.empty()) return failWith(source.folders.empty() ? EBUSY : EINVAL);
    const Found target = find(to);
    if (target.error) return failWith(target.error);
    if (target.name.empty()) return failWith(target.folders.empty() ? EBUSY : EINVAL);
    if (target.folderOnly && !S_ISDIR(source.node->mode)) return failWith(target.node ? EISDIR : ENOTDIR);
    if (!(source.folders.back()->mode & S_IWUSR) || !(target.folders.back()->mode & S_IWUSR))
        return failWith(EACCES);
    // Without links, the same node means the same name. A folder that holds names would otherwise
    // fail below with ENOTEMPTY when renamed to itself.
    if (target.node == source.node) return 0;
    if (S_ISDIR(source.node->mode)) {
        // Not into itself or a folder of its own.
        if (std::find(target.folders.begin(), target.folders.end(), source.node) != target.folders.end())
            return failWith(EINVAL);
        if (target.node && !S_ISDIR(target.node->mode)) return failWith(ENOTDIR);
        if (target.node && !target.node->names.empty()) return failWith(ENOTEMPTY);
    } else if (target.node && S_ISDIR(target.node->mode)) {
        return failWith(EISDIR);
    }
    std::shared_ptr<Node> moved = source.node;
    source.folders.back()->names.erase(source.name);
    // The node that had this name is let go, but descriptors open on it keep it alive with its old
    // bytes.
    target.folders.back()->names[target.name] = std::move(moved);
    return 0;
}

int MemoryFileSystem::unlink(const std::string& path) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    if (!found.node) return failWith(ENOENT);
    // Also turns away "/", which has no `folders.back()` for the next test.
    if (S_ISDIR(found.node->mode)) return failWith(EISDIR);
    if (!(found.folders.back()->mode & S_IWUSR)) return failWith(EACCES);
    found.folders.back()->names.erase(found.name);
    return 0;
}

int MemoryFileSystem::stat(const std::string& path, struct stat& result) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    if (!found.node) return failWith(ENOENT);
    describe(*found.node, result);
    return 0;
}

int MemoryFileSystem::lstat(const std::string& path, struct stat& result) {
    return stat(path, result); // no links
}

ssize_t MemoryFileSystem::readlink(const std::string& path, char*, size_t) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    return failWith(found.node ? EINVAL : ENOENT);
}

int MemoryFileSystem::accessWrite(const std::string& path) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    if (!found.node) return failWith(ENOENT);
    return (found.node->mode & S_IWUSR) ? 0 : failWith(EACCES);
}

int MemoryFileSystem::ftruncate(int fd, off_t length) {
    const Descriptor* open = descriptor(fd);
    if (!open) return failWith(EBADF);
    // A negative length has to be refused before the cast below, which would make it huge.
    if ((open->flags & O_ACCMODE) == O_RDONLY || length < 0) return failWith(EINVAL);
    open->node->bytes.resize(static_cast<size_t>(length));
    return 0;
}

// A node has one exclusive holder or any number of shared ones, not both; each case below keeps
// that true. LOCK_NB is masked off, since a refusal comes at once with or without it.
int MemoryFileSystem::flock(int fd, int operation) {
    const Descriptor* open = descriptor(fd);
    if (!open) return failWith(EBADF);
    Node& node = *open->node;
    const auto held = std::find(node.shared.begin(), node.shared.end(), fd);
    switch (operation & ~LOCK_NB) {
    case LOCK_UN:
        if (node.exclusive == fd) node.exclusive = -1;
        if (held != node.shared.end()) node.shared.erase(held);
        return 0;
    case LOCK_SH:
        if (node.exclusive >= 0 && node.exclusive != fd) return failWith(EWOULDBLOCK);
        // Free or held by `fd` itself by now; in the second case the lock steps down to shared.
        node.exclusive = -1;
        if (held == node.shared.end()) node.shared.push_back(fd);
        return 0;
    case LOCK_EX:
        if (node.exclusive >= 0 && node.exclusive != fd) return failWith(EWOULDBLOCK);
        // `fd` may count itself once. With two in `shared`, 2 > 1 refuses either of them, and the
        // one that asked keeps its shared lock.
        if (node.shared.size() > (held == node.shared.end() ? 0u : 1u)) return failWith(EWOULDBLOCK);
        if (held != node.shared.end()) node.shared.erase(held);
        node.exclusive = fd;
        return 0;
    default:
        return failWith(EINVAL);
    }
}

int MemoryFileSystem::folderNames(const std::string& path, std::vector<std::string>& names) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    if (!found.node) return failWith(ENOENT);
    if (!S_ISDIR(found.node->mode)) return failWith(ENOTDIR);
    if (!(found.node->mode & S_IRUSR)) return failWith(EACCES);
    // Added after whatever `names` already holds, and only once nothing can be refused. The rest
    // follow in the map's order.
    names.emplace_back(".");
    names.emplace_back("..");
    for (const auto& entry : found.node->names)
        names.push_back(entry.first);
    return 0;
}

uid_t MemoryFileSystem::effectiveUser() {
    return 0;
}

int MemoryFileSystem::makeFolder(const std::string& path, mode_t mode) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    // Covers "/" as well, before `folders.back()` is used.
    if (found.node) return failWith(EEXIST);
    if (!(found.folders.back()->mode & S_IWUSR)) return failWith(EACCES);
    found.folders.back()->names[found.name] = made(S_IFDIR | (mode & 07777));
    return 0;
}

int MemoryFileSystem::changeFolder(const std::string& path) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    if (!found.node) return failWith(ENOENT);
    if (!S_ISDIR(found.node->mode)) return failWith(ENOTDIR);
    if (!(found.node->mode & S_IXUSR)) return failWith(EACCES);
    // Kept as text, so each relative path is walked through it from the root again.
    working_ = found.absolute;
    return 0;
}

int MemoryFileSystem::chmod(const std::string& path, mode_t mode) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    if (!found.node) return failWith(ENOENT);
    found.node->mode = (found.node->mode & S_IFMT) | (mode & 07777);
    return 0;
}

// The holding folder's write bit is not asked either, but the folders on the way must be
// searchable. An existing node is refilled, not replaced, so descriptors open on it see the new
// bytes, unlike after a rename over it.
int MemoryFileSystem::putFile(const std::string& path, std::string_view bytes, mode_t mode) {
    const Found found = find(path);
    if (found.error) return failWith(found.error);
    std::shared_ptr<Node> node = found.node;
    if (node && S_ISDIR(node->mode)) return failWith(EISDIR);
    if (!node) {
        if (found.folderOnly) return failWith(EISDIR);
        node = made(S_IFREG);
        found.folders.back()->names[found.name] = node;
    }
    node->bytes.assign(bytes);
    node->mode = S_IFREG | (mode & 07777);
    return 0;
}

// No permission is asked and errno is left alone. The pointer holds while the node lives, that is,
// while it has its name or an open descriptor.
std::string* MemoryFileSystem::fileBytes(const std::string& path) {
    const Found found = find(path);
    if (found.error || !found.node || !S_ISREG(found.node->mode)) return nullptr;
    return &found.node->bytes;
}

} // namespace zigzo
