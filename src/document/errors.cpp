/*
 * Turns a bad list index into its error text.
 */
#include "errors.h"

namespace brenvik {

// Signed, so -1 reads "List index out of bounds (-1)".
ListIndexError::ListIndexError(long long index)
    : Error("List index out of bounds (" + std::to_string(index) + ")"), index_(index) {
}

} // namespace brenvik
