/*
 * Lists one folder and delivers a description with attributes for its entries to a sink, using
 * several threads when the folder is big. The calling thread reads names into chunks; a small
 * folder is handled entirely on that thread, while the first full chunk starts helpers that take
 * chunks from a shared queue. Once reading ends, the caller closes the queue, helps drain it, and
 * joins the helpers before the descriptor they share is closed. A second entry point returns just
 * a few names, without attributes.
 */
#include "ZKDirectoryReader.h"

#include "ZKCPUs.h"
#include "ZKFileAttrs.h"
#include "ZKPathUtilities.h"

#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// getdents64 fills this much at a time; large enough that a big folder takes few calls.
constexpr size_t kDentsBuffer = 256 * 1024;
// For a few first names: a few dozen entries a call.
constexpr size_t kFirstNamesBuffer = 2048;

// Names read but not yet asked about, stored back to back.
struct Chunk {
    QByteArray names;            // each name followed by a NUL
    // Offsets rather than pointers, because appending to `names` may move its buffer. "a" and "bc"
    // are stored as "a\0bc\0" with starts 0 and 2.
    std::vector<int> starts;
};

class Queue {
public:
    void push(Chunk &&c)
    {
        {
            std::lock_guard lock(m_mutex);
            m_chunks.push_back(std::move(c));
        }
        m_cv.notify_one();
    }
    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
    }
    // Blocks until a chunk is there or the reading is over.
    bool pop(Chunk &out, bool wait)
    {
        std::unique_lock lock(m_mutex);
        // Chunks still queued after finish() are handed out first; false comes only once the queue
        // is empty. Without `wait`, an empty queue gives false at once, finished or not.
        if (wait)
            m_cv.wait(lock, [&] { return !m_chunks.empty() || m_done; });
        if (m_chunks.empty())
            return false;
        out = std::move(m_chunks.front());
        m_chunks.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Chunk> m_chunks;
    bool m_done = false;
};

// Shared by reference among the threads, so it and `dirFd` must outlive every helper.
struct Context {
    int dirFd;
    QByteArray prefix;           // the folder's path with a trailing "/"
    std::shared_ptr<const QSet<QByteArray>> hidden;
    const ZKDirectoryReader::Sink *sink;
    const std::atomic<bool> *cancelled;
};

// The sink runs on whichever thread did the work, so calls with different `thread` numbers can
// overlap: 0 is the caller, helpers count from 1.
void statChunk(const Context &c, const Chunk &chunk, int thread)
{
    for (int start : chunk.starts) {
        if (c.cancelled && c.cancelled->load(std::memory_order_relaxed))
            return;
        const char *name = chunk.names.constData() + start;
        std::unique_ptr<ZKFileAttrs> a = ZKFileAttrsReader::read(c.dirFd, name);
        if (a->error != 0)
            continue;   // gone since it was read: the watcher reports it
        const qsizetype len = qstrlen(name);
        if (c.hidden)
            a->listedHidden = c.hidden->contains(QByteArray::fromRawData(name, len));
        QByteArray path;
        path.reserve(c.prefix.size() + len);
        path.append(c.prefix).append(name, len);
        ZKFileDescPtr d = ZKFileDesc::descNoResolve(path);
        if (!d)
            continue;
        d->setAttrs(std::move(a));
        (*c.sink)(std::move(d), thread);
    }
}

} // namespace

int ZKDirectoryReader::defaultThreads()
{
    return qBound(1, ZKCPUs::usable(), int(kMaxThreads));
}

int ZKDirectoryReader::read(const QByteArray &nativeDir, const Sink &sink, int threads, const std::atomic<bool> *cancelled,
                            Progress *progress)
{
    const int fd = ::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    // The check for a trailing slash keeps "/" from becoming "//".
    Context c{fd, nativeDir.endsWith('/') ? nativeDir : nativeDir + '/', ZKFileAttrsReader::hiddenNames(nativeDir, fd),
              &sink, cancelled};
    if (threads <= 0)
        threads = defaultThreads();
    threads = qBound(1, threads, int(kMaxThreads));

    Queue queue;
    std::vector<std::thread> helpers;
    std::vector<char> buf(kDentsBuffer);
    Chunk current;
    int error = 0;
    qint64 namesRead = 0;
    auto flush = [&] {
        if (current.starts.empty())
            return;
        // Runs once, at the first full chunk. With `threads` 4 it starts three helpers, as the
        // caller is the fourth.
        if (helpers.empty() && threads > 1 && current.starts.size() >= size_t(kChunkSize)) {
            for (int t = 1; t < threads; ++t)
                helpers.emplace_back([&, t] {
                    Chunk ch;
                    while (queue.pop(ch, true))
                        statChunk(c, ch, t);
                });
        }
        if (helpers.empty())
            statChunk(c, current, 0);
        else
            queue.push(std::move(current));
        current = Chunk();
    };
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            error = ECANCELED;
            break;
        }
        const long n = readEntries(fd, buf, [&](const char *nm, unsigned char) {
            current.starts.push_back(int(current.names.size()));
            current.names.append(nm, qstrlen(nm) + 1);
            ++namesRead;
            // Told before the chunk is handed on, so `names` is never behind what reached the sink.
            if (current.starts.size() >= size_t(kChunkSize)) {
                if (progress)
                    progress->names.store(namesRead, std::memory_order_relaxed);
                flush();
            }
        });
        if (n < 0) {
            error = int(-n);
            break;
        }
        if (n == 0)
            break;
    }
    // `names` is stored before the release store of `allNames`, so a thread that sees the flag
    // with an acquire load also sees the final count. The flag stays unset after an error or
    // cancellation.
    if (progress) {
        progress->names.store(namesRead, std::memory_order_relaxed);
        if (!error)
            progress->allNames.store(true, std::memory_order_release);
    }
    // The last, partly filled chunk; after a read error, the names already gathered are still
    // delivered.
    flush();
    // Must precede the joins, or idle helpers would wait forever.
    queue.finish();
    // The reading thread helps with what is left.
    Chunk ch;
    while (queue.pop(ch, false))
        statChunk(c, ch, 0);
    for (auto &t : helpers)
        t.join();
    ::close(fd);
    // Catches a cancellation that came after the last name was read; an earlier read error is
    // kept.
    if (!error && cancelled && cancelled->load())
        error = ECANCELED;
    return error;
}

QList<QByteArray> ZKDirectoryReader::firstNames(const QByteArray &nativeDir, qsizetype max, bool withHidden)
{
    QList<QByteArray> names;
    if (max <= 0)
        return names;
    const int fd = ::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    std::vector<char> buf(kFirstNamesBuffer);
    while (names.size() < max) {
        const long n = readEntries(fd, buf, [&](const char *nm, unsigned char) {
            // One call can yield more names than are still wanted, so the limit is checked here
            // too: with `max` 3 and 40 entries read, the first three accepted are kept, in the
            // order read.
            if (names.size() < max && (withHidden || nm[0] != '.'))
                names.append(QByteArray(nm));
        });
        if (n <= 0)
            break;
    }
    ::close(fd);
    return names;
}
