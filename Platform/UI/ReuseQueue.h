// Views set aside by reuse identifier so that a list builds only as many as it shows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

template <typename T> class ReuseQueue {
public:
    // Sets `item` aside under `identifier`; items without an identifier are not reused.
    void enqueue(const std::string& identifier, std::shared_ptr<T> item) {
        if (identifier.empty() || !item)
            return;
        queues_[identifier].push_back(std::move(item));
    }
    // The most recently set aside item of `identifier`, or null.
    std::shared_ptr<T> dequeue(const std::string& identifier) {
        auto it = queues_.find(identifier);
        if (it == queues_.end() || it->second.empty())
            return nullptr;
        auto item = std::move(it->second.back());
        it->second.pop_back();
        return item;
    }
    std::size_t count(const std::string& identifier) const {
        auto it = queues_.find(identifier);
        return it == queues_.end() ? 0 : it->second.size();
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (const auto& [id, items] : queues_)
            n += items.size();
        return n;
    }
    void clear() { queues_.clear(); }

private:
    std::map<std::string, std::vector<std::shared_ptr<T>>> queues_;
};

} // namespace ui
