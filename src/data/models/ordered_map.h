#pragma once

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace harlix {

// A small map that keeps insertion order (documents and headers are written out in the order
// they were read). Lookups are linear: these maps hold a handful of members.
template <typename K, typename V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> items) {
        for (const auto& [k, v] : items) (*this)[k] = v;
    }

    // Pairs whose keys are already distinct, kept in their order without look-ups (for maps
    // built from outside input, which may hold very many keys).
    static OrderedMap fromDistinct(std::vector<value_type> items) {
        OrderedMap map;
        map.items_ = std::move(items);
        return map;
    }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }

    iterator find(const K& key) {
        return std::find_if(items_.begin(), items_.end(),
                            [&](const value_type& p) { return p.first == key; });
    }
    const_iterator find(const K& key) const {
        return std::find_if(items_.begin(), items_.end(),
                            [&](const value_type& p) { return p.first == key; });
    }
    bool contains(const K& key) const { return find(key) != end(); }
    std::size_t count(const K& key) const { return contains(key) ? 1 : 0; }

    // Inserts at the end when missing; an existing key keeps its place.
    V& operator[](const K& key) {
        auto it = find(key);
        if (it != end()) return it->second;
        items_.emplace_back(key, V{});
        return items_.back().second;
    }
    const V* get(const K& key) const {
        auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }
    V value(const K& key, const V& fallback = V{}) const {
        auto it = find(key);
        return it == end() ? fallback : it->second;
    }
    void insert_or_assign(const K& key, V value) { (*this)[key] = std::move(value); }
    std::pair<iterator, bool> emplace(const K& key, V value) {
        auto it = find(key);
        if (it != end()) return {it, false};
        items_.emplace_back(key, std::move(value));
        return {items_.end() - 1, true};
    }
    const V& at(const K& key) const {
        auto it = find(key);
        if (it == end()) throw std::out_of_range("OrderedMap::at");
        return it->second;
    }
    std::size_t erase(const K& key) {
        auto it = find(key);
        if (it == end()) return 0;
        items_.erase(it);
        return 1;
    }

    bool operator==(const OrderedMap& other) const { return items_ == other.items_; }

private:
    std::vector<value_type> items_;
};

}  // namespace harlix
