/*
 * Stores the upload queue as one JSON record per line and rebuilds it by replaying the records in
 * file order. Changes go through append, which adds a line and waits for the disk, while rewrite
 * swaps in a file with just one "add" line per queued task. Both keep the record count up to date,
 * which the queue compares with its own length to decide when to rewrite.
 */
#include "Base/Network/HVUploadJournal.h"

#include "Base/Network/HVUploadQueue.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <unordered_map>

namespace {

// The member names must match those taskOf reads, and the JSON must stay on one line because read
// splits the file at line breaks.
std::string addLine(const HVUploadTask& task) {
    return fnd::Value::dictionary(
               {{"add", fnd::Value::dictionary({{"id", task.identifier()},
                                                {"fileKey", task.fileKey()},
                                                {"filePath", task.filePath()},
                                                {"path", task.path()},
                                                {"parameters", HVUploadTask::valueOf(task.parameters())},
                                                {"headers", HVUploadTask::valueOf(task.headers())}})}})
        .toJSON();
}

// A missing or non-text member becomes an empty string; read then drops the task if that member
// was the identifier.
HVUploadTaskPtr taskOf(const fnd::Value& added) {
    auto task = std::make_shared<HVUploadTask>();
    task->setIdentifier(added["id"].textOr(""));
    task->setFileKey(added["fileKey"].textOr(""));
    task->setFilePath(added["filePath"].textOr(""));
    task->setPath(added["path"].textOr(""));
    task->setParameters(HVUploadTask::stringMapOf(added["parameters"]));
    task->setHeaders(HVUploadTask::stringMapOf(added["headers"]));
    return task;
}

// Writes all of `text` to the descriptor and flushes it to the disk.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A single write may take only part of the text, so the loop goes on from the first byte
        // not yet written.
        ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        // A signal interrupted the call before it wrote anything; the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    // The text counts as written only once the disk has it, which is what lets add, finish and
    // requeue promise that a change survives a crash.
    return ::fdatasync(fd) == 0;
}

// Whether the file at `path` exists and holds exactly `text`.
bool holdsExactly(const std::string& path, const std::string& text) {
    // Opening at the end makes tellg the file size, so a file of another length is ruled out
    // without reading it. A missing file never matches, not even an empty text.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || std::size_t(in.tellg()) != text.size())
        return false;
    std::string held(text.size(), '\0');
    in.seekg(0);
    return in.read(held.data(), std::streamsize(held.size())) && held == text;
}

} // namespace

std::vector<HVUploadTaskPtr> HVUploadJournal::read() {
    std::list<HVUploadTaskPtr> queue;
    // List iterators stay valid while other elements are erased or moved, so a "done" or "requeue"
    // record finds its task directly instead of searching the queue.
    std::unordered_map<std::string, std::list<HVUploadTaskPtr>::iterator> byIdentifier;
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    records_ = 0;
    while (std::getline(in, line)) {
        std::string error;
        // The empty lines that append leaves between records are no dictionaries either, so they
        // are skipped and not counted.
        fnd::Value record = fnd::parseJSON(line, &error);
        if (!error.empty() || !record.isDictionary())
            continue; // a line cut short by a crash
        ++records_;
        if (const auto& added = record["add"]; added.isDictionary()) {
            auto task = taskOf(added);
            // Of two additions with one identifier the first wins while it is still queued; after
            // its "done" the identifier may be added again.
            if (task->identifier().empty() || byIdentifier.count(task->identifier()))
                continue;
            byIdentifier[task->identifier()] = queue.insert(queue.end(), task);
        } else if (const auto& done = record["done"]; done.isText()) {
            if (auto found = byIdentifier.find(std::string(done.asText())); found != byIdentifier.end()) {
                queue.erase(found->second);
                byIdentifier.erase(found);
            }
        } else if (const auto& moved = record["requeue"]; moved.isText()) {
            // Splicing moves the element itself, so the iterator in the map still points to it.
            // Add A, add B, requeue A gives B, A; a "done" for B then leaves A.
            if (auto found = byIdentifier.find(std::string(moved.asText())); found != byIdentifier.end())
                queue.splice(queue.end(), queue, found->second);
        }
    }
    return {queue.begin(), queue.end()};
}

bool HVUploadJournal::add(const HVUploadTask& task) {
    return append(addLine(task));
}

bool HVUploadJournal::finish(const std::string& identifier) {
    return append(fnd::Value::dictionary({{"done", identifier}}).toJSON());
}

bool HVUploadJournal::requeue(const std::string& identifier) {
    return append(fnd::Value::dictionary({{"requeue", identifier}}).toJSON());
}

bool HVUploadJournal::append(const std::string& line) {
    // The queue holds the server's keys: a file for the user alone.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        fnd::log("The upload queue cannot be written to {}: {}", path_, std::strerror(errno));
        return false;
    }
    // A line starts on a line of its own even after a crash cut the one before it short.
    const bool ok = writeAll(fd, "\n" + line + "\n");
    ::close(fd);
    ++records_;
    return ok;
}

bool HVUploadJournal::rewrite(const std::deque<HVUploadTaskPtr>& queue) {
    std::string text;
    for (const auto& task : queue)
        if (task)
            text += addLine(*task) + "\n";
    // A file that holds just this queue already (a start or an end with nothing changed since the last) is
    // kept: writing it again would wait for the disk for nothing.
    if (holdsExactly(path_, text)) {
        records_ = queue.size();
        return true;
    }
    // The new file lies beside the old one, so the rename stays within one file system and
    // replaces it in a single step. It is flushed before the rename; a crash during the writing
    // leaves the old journal whole.
    const std::string temporary = path_ + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, text);
    ::close(fd);
    std::error_code error;
    if (ok)
        std::filesystem::rename(temporary, path_, error);
    // On failure the old journal is still in place and the record count stays as it was, so
    // appending can go on.
    if (!ok || error) {
        fnd::log("The upload queue could not be rewritten at {}", path_);
        return false;
    }
    records_ = queue.size();
    return true;
}
