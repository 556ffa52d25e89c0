#pragma once

#include <utility>

namespace pelmora {

// Stores the value; true when it differs from the one it replaced, so that a part tells its views only
// of real changes.
template <class T>
bool replace(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace pelmora
