#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

// ICU's formatters are slow to make and most of them must not be used by two threads at once, so each
// thread keeps the ones it made, and the texts worth keeping, by a key naming the locale and whatever
// else sets them up. Every call site (its Make) has a store of its own.
namespace pelmora::text {

// The formatter make() gave for the key on this thread; null when it gave none.
template <class Formatter, class Make>
Formatter* cachedFormatter(const std::string& key, Make make) {
    thread_local std::unordered_map<std::string, std::unique_ptr<Formatter>> made;
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, make()).first;
    return found->second.get();
}

// The text make() gave for the key on this thread. Past `limit` texts all are forgotten at once, so that
// keys that keep changing (spans of time) cannot grow the store without end.
template <class Make>
std::string cachedText(const std::string& key, Make make, std::size_t limit = 4096) {
    thread_local std::unordered_map<std::string, std::string> texts;
    if (auto found = texts.find(key); found != texts.end())
        return found->second;
    if (texts.size() >= limit)
        texts.clear();
    return texts.emplace(key, make()).first->second;
}

} // namespace pelmora::text
