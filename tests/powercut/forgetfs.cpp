// A FUSE file system in memory that forgets what a disk may lose in a power cut: a file's data
// and length changes until the file is flushed, a folder's new, renamed and removed names until
// the folder is flushed. A test instrument; one thread, no cache in the kernel.
//
//   forgetfs MOUNTPOINT [-f] [fuse options]
//
// Commands are written to the file /.forgetfs (not listed); reading it gives "ops N", the count
// of changing calls since the last command, and then a line for each of them, "N CALL PATH":
//   sync         everything as it is now is on the disk (after fixtures are copied in)
//   arm N        the power goes after N more changing calls: later ones fail with EIO and
//                change nothing, as on a machine that is off
//   cut [SEED]   the power is cut and comes back: everything not flushed is dropped; with a
//                SEED above 0, a random subset of the pending data writes is kept, each file's
//                in its own order, as a disk may have written some of them
//   seal, unseal  from now on a folder whose name begins with "sealed" takes no new name
//                (EACCES), as a folder that the user may not write to; or does again
// Attributes (mode, owner, times) take effect at once.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kControl = "/.forgetfs";

struct Pending {
    bool truncate;   // else a write
    uint64_t offset; // a write's offset, or the new length
    std::vector<uint8_t> bytes;
};

struct Node {
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    timespec mtime{}, ctime{};
    std::vector<uint8_t> data, durable; // what is seen, what is on the disk
    std::vector<Pending> pending;       // what lies between the two, in order
    std::map<std::string, std::shared_ptr<Node>> entries, durableEntries;
    bool isDir() const { return S_ISDIR(mode); }
};

std::shared_ptr<Node> root;
ino_t nextIno = 1;
uint64_t ops = 0;
std::string trace;  // the changing calls since the last command, a line each
int64_t armed = -1; // changing calls left before the power goes; -1 none
bool dark = false;
bool sealing = false;

std::shared_ptr<Node> makeNode(mode_t mode, uid_t uid, gid_t gid) {
    auto n = std::make_shared<Node>();
    n->ino = nextIno++;
    n->mode = mode;
    n->uid = uid;
    n->gid = gid;
    clock_gettime(CLOCK_REALTIME, &n->mtime);
    n->ctime = n->mtime;
    return n;
}

// A node made for a request, owned by whoever asked; the request context exists only inside a
// request (before fuse_new its key is not even made).
std::shared_ptr<Node> makeNodeForCaller(mode_t mode) {
    const fuse_context* c = fuse_get_context();
    return makeNode(mode, c ? c->uid : 0, c ? c->gid : 0);
}

void touch(Node& n) {
    clock_gettime(CLOCK_REALTIME, &n.mtime);
    n.ctime = n.mtime;
}

std::pair<std::string, std::string> split(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::shared_ptr<Node> find(const std::string& path) {
    std::shared_ptr<Node> n = root;
    std::size_t pos = 1;
    while (n && pos < path.size()) {
        const auto next = path.find('/', pos);
        const std::string part = path.substr(pos, next == std::string::npos ? next : next - pos);
        pos = next == std::string::npos ? path.size() : next + 1;
        if (part.empty())
            continue;
        if (!n->isDir())
            return nullptr;
        const auto it = n->entries.find(part);
        n = it == n->entries.end() ? nullptr : it->second;
    }
    return n;
}

// Counts a changing call; false when the power is off and the call must do nothing.
bool changing(const char* call, const std::string& path) {
    if (dark)
        return false;
    if (armed == 0) {
        dark = true;
        return false;
    }
    if (armed > 0)
        --armed;
    ++ops;
    trace += std::to_string(ops) + " " + call + " " + path + "\n";
    return true;
}

bool sealed(const std::string& folderPath) {
    return sealing && split(folderPath).second.rfind("sealed", 0) == 0;
}

void applyPending(std::vector<uint8_t>& data, const Pending& p) {
    if (p.truncate) {
        data.resize(p.offset);
        return;
    }
    if (data.size() < p.offset + p.bytes.size())
        data.resize(p.offset + p.bytes.size());
    std::memcpy(data.data() + p.offset, p.bytes.data(), p.bytes.size());
}

void flushFile(Node& n) {
    n.durable = n.data;
    n.pending.clear();
}

void syncAll(Node& n) {
    if (n.isDir()) {
        n.durableEntries = n.entries;
        for (auto& [name, child] : n.entries)
            syncAll(*child);
    } else {
        flushFile(n);
    }
}

void cut(Node& n, std::mt19937* keep) {
    if (n.isDir()) {
        n.entries = n.durableEntries;
        for (auto& [name, child] : n.entries)
            cut(*child, keep);
        return;
    }
    n.data = n.durable;
    if (keep)
        for (const Pending& p : n.pending)
            if ((*keep)() & 1)
                applyPending(n.data, p);
    n.durable = n.data;
    n.pending.clear();
}

void command(const std::string& text) {
    char word[16] = {};
    long long value = 0;
    const int got = std::sscanf(text.c_str(), "%15s %lld", word, &value);
    if (got >= 1 && std::strcmp(word, "sync") == 0) {
        syncAll(*root);
        dark = false;
        armed = -1;
    } else if (got >= 1 && (std::strcmp(word, "seal") == 0 || std::strcmp(word, "unseal") == 0)) {
        sealing = word[0] == 's';
    } else if (got == 2 && std::strcmp(word, "arm") == 0) {
        armed = value;
    } else if (got >= 1 && std::strcmp(word, "cut") == 0) {
        std::mt19937 random(static_cast<uint32_t>(value));
        cut(*root, value > 0 ? &random : nullptr);
        dark = false;
        armed = -1;
    }
    ops = 0;
    trace.clear();
}

void fill(const Node& n, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_ino = n.ino;
    st->st_mode = n.mode;
    st->st_nlink = n.isDir() ? 2 : 1;
    st->st_uid = n.uid;
    st->st_gid = n.gid;
    st->st_size = static_cast<off_t>(n.isDir() ? 0 : n.data.size());
    st->st_blksize = 4096;
    st->st_blocks = (st->st_size + 511) / 512;
    st->st_mtim = st->st_atim = n.mtime;
    st->st_ctim = n.ctime;
}

int fsGetattr(const char* path, struct stat* st, fuse_file_info*) {
    if (std::strcmp(path, kControl) == 0) {
        std::memset(st, 0, sizeof *st);
        st->st_mode = S_IFREG | 0666;
        st->st_nlink = 1;
        return 0;
    }
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    fill(*n, st);
    return 0;
}

int fsReaddir(const char* path, void* buf, fuse_fill_dir_t add, off_t, fuse_file_info*,
              fuse_readdir_flags) {
    const auto n = find(path);
    if (!n || !n->isDir())
        return -ENOTDIR;
    add(buf, ".", nullptr, 0, fuse_fill_dir_flags{});
    add(buf, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const auto& [name, child] : n->entries) {
        struct stat st;
        fill(*child, &st);
        add(buf, name.c_str(), &st, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

// A new name in a folder: a file or a folder.
int addName(const char* path, mode_t mode) {
    const auto [folder, name] = split(path);
    const auto parent = find(folder);
    if (!parent || !parent->isDir())
        return -ENOENT;
    if (parent->entries.count(name))
        return -EEXIST;
    if (sealed(folder))
        return -EACCES;
    if (!changing(S_ISDIR(mode) ? "mkdir" : "create", path))
        return -EIO;
    parent->entries[name] = makeNodeForCaller(mode);
    touch(*parent);
    return 0;
}

int fsCreate(const char* path, mode_t mode, fuse_file_info*) {
    return addName(path, S_IFREG | (mode & 07777));
}

int fsMknod(const char* path, mode_t mode, dev_t) {
    if (!S_ISREG(mode))
        return -EPERM;
    return addName(path, mode);
}

int fsMkdir(const char* path, mode_t mode) {
    return addName(path, S_IFDIR | (mode & 07777));
}

int fsOpen(const char* path, fuse_file_info* fi) {
    fi->direct_io = 1;
    if (std::strcmp(path, kControl) == 0)
        return 0;
    return find(path) ? 0 : -ENOENT;
}

int fsRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info*) {
    if (std::strcmp(path, kControl) == 0) {
        const std::string text = "ops " + std::to_string(ops) + "\n" + trace;
        if (static_cast<std::size_t>(offset) >= text.size())
            return 0;
        const std::size_t n = std::min(size, text.size() - static_cast<std::size_t>(offset));
        std::memcpy(buf, text.data() + offset, n);
        return static_cast<int>(n);
    }
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (static_cast<uint64_t>(offset) >= n->data.size())
        return 0;
    const std::size_t len = std::min<std::size_t>(size, n->data.size() - offset);
    std::memcpy(buf, n->data.data() + offset, len);
    return static_cast<int>(len);
}

int fsWrite(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info*) {
    if (std::strcmp(path, kControl) == 0) {
        command(std::string(buf, size));
        return static_cast<int>(size);
    }
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (!changing("write", path))
        return -EIO;
    Pending p{false, static_cast<uint64_t>(offset), std::vector<uint8_t>(buf, buf + size)};
    applyPending(n->data, p);
    n->pending.push_back(std::move(p));
    touch(*n);
    return static_cast<int>(size);
}

int fsTruncate(const char* path, off_t size, fuse_file_info*) {
    if (std::strcmp(path, kControl) == 0)
        return 0;
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (n->isDir())
        return -EISDIR;
    if (!changing("truncate", path))
        return -EIO;
    Pending p{true, static_cast<uint64_t>(size), {}};
    applyPending(n->data, p);
    n->pending.push_back(std::move(p));
    touch(*n);
    return 0;
}

int fsFallocate(const char* path, int mode, off_t offset, off_t length, fuse_file_info*) {
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (!changing("fallocate", path))
        return -EIO;
    // Reserving room changes nothing that can be seen; growing the file is a length change.
    if (!(mode & FALLOC_FL_KEEP_SIZE) &&
        n->data.size() < static_cast<uint64_t>(offset) + static_cast<uint64_t>(length)) {
        Pending p{true, static_cast<uint64_t>(offset + length), {}};
        applyPending(n->data, p);
        n->pending.push_back(std::move(p));
    }
    return 0;
}

int fsUnlink(const char* path) {
    const auto [folder, name] = split(path);
    const auto parent = find(folder);
    if (!parent || !parent->entries.count(name))
        return -ENOENT;
    if (!changing("unlink", path))
        return -EIO;
    parent->entries.erase(name);
    touch(*parent);
    return 0;
}

int fsRmdir(const char* path) {
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (!n->isDir())
        return -ENOTDIR;
    if (!n->entries.empty())
        return -ENOTEMPTY;
    return fsUnlink(path);
}

int fsRename(const char* from, const char* to, unsigned int flags) {
    if (flags)
        return -EINVAL;
    const auto [fromFolder, fromName] = split(from);
    const auto [toFolder, toName] = split(to);
    const auto source = find(fromFolder), target = find(toFolder);
    if (!source || !target || !source->entries.count(fromName))
        return -ENOENT;
    if (sealed(toFolder) && !target->entries.count(toName))
        return -EACCES;
    if (!changing("rename", std::string(from) + " " + to))
        return -EIO;
    auto n = source->entries[fromName];
    source->entries.erase(fromName);
    target->entries[toName] = n;
    touch(*source);
    touch(*target);
    return 0;
}

int fsChmod(const char* path, mode_t mode, fuse_file_info*) {
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (!changing("chmod", path))
        return -EIO;
    n->mode = (n->mode & S_IFMT) | (mode & 07777);
    return 0;
}

int fsChown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (!changing("chown", path))
        return -EIO;
    if (uid != static_cast<uid_t>(-1))
        n->uid = uid;
    if (gid != static_cast<gid_t>(-1))
        n->gid = gid;
    return 0;
}

int fsUtimens(const char* path, const timespec tv[2], fuse_file_info*) {
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (tv)
        n->mtime = tv[1];
    return 0;
}

int fsFsync(const char* path, int, fuse_file_info*) {
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (!changing("fsync", path))
        return -EIO;
    flushFile(*n);
    return 0;
}

int fsFsyncdir(const char* path, int, fuse_file_info*) {
    const auto n = find(path);
    if (!n)
        return -ENOENT;
    if (!changing("fsyncdir", path))
        return -EIO;
    n->durableEntries = n->entries;
    return 0;
}

int fsStatfs(const char*, struct statvfs* st) {
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = st->f_bfree = st->f_bavail = 1u << 20;
    st->f_files = st->f_ffree = 1u << 20;
    st->f_namemax = 255;
    return 0;
}

void* fsInit(fuse_conn_info* conn, fuse_config* cfg) {
    // Writes in small pieces, so that a cut can keep some pieces of one write and not others.
    conn->max_write = 16384;
    // Everything asked of us every time: the kernel keeps nothing that a cut could make stale.
    cfg->use_ino = 1;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->entry_timeout = cfg->attr_timeout = cfg->negative_timeout = 0;
    cfg->hard_remove = 1;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    root = makeNode(S_IFDIR | 0755, getuid(), getgid());
    syncAll(*root);
    fuse_operations ops{};
    ops.init = fsInit;
    ops.getattr = fsGetattr;
    ops.readdir = fsReaddir;
    ops.create = fsCreate;
    ops.mknod = fsMknod;
    ops.mkdir = fsMkdir;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.truncate = fsTruncate;
    ops.fallocate = fsFallocate;
    ops.unlink = fsUnlink;
    ops.rmdir = fsRmdir;
    ops.rename = fsRename;
    ops.chmod = fsChmod;
    ops.chown = fsChown;
    ops.utimens = fsUtimens;
    ops.fsync = fsFsync;
    ops.fsyncdir = fsFsyncdir;
    ops.statfs = fsStatfs;
    // One thread, so that the calls are counted in the order they were made.
    std::vector<char*> args(argv, argv + argc);
    char single[] = "-s";
    args.push_back(single);
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
