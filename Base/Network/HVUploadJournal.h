// The upload queue on disk: an append-only file of additions, completions and moves to the end, so that
// recording a change costs the same however long the queue is. Replayed once at launch; rewritten whole only
// when it has grown to several times the queue.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class HVUploadTask;
using HVUploadTaskPtr = std::shared_ptr<HVUploadTask>;

class HVUploadJournal {
public:
    explicit HVUploadJournal(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // The queue the file records, in order. A line cut short by a crash while it was written is ignored.
    std::vector<HVUploadTaskPtr> read();
    // Each reaches the disk before it returns; false when it could not be written.
    bool add(const HVUploadTask& task);
    bool finish(const std::string& identifier);
    bool requeue(const std::string& identifier);
    // Replaces the file by one holding just this queue (written aside, then renamed over it).
    bool rewrite(const std::deque<HVUploadTaskPtr>& queue);
    // Lines written since the file last held just the queue.
    std::size_t records() const { return records_; }

private:
    bool append(const std::string& line);

    std::string path_;
    std::size_t records_ = 0;
};
