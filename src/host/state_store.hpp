// The application's managed state: one shared value per type, looked up by its type.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kelvaran::host {

class StateStore {
  public:
    // Keeps the first value of a type; a later one is dropped. Answers whether this one was kept.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The value of that type, or null. The lock is held only for the lookup.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(std::type_index(typeid(T)));
        if (found == values_.end()) {
            return nullptr;
        }
        return std::any_cast<std::shared_ptr<T>>(found->second);
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace kelvaran::host
