/*
 * Adds and multiplies feather amounts, returning the nearest int64 bound when the exact result
 * does not fit.
 */
#include "models/gifts.h"

#include <limits>

qint64 featherSum(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum overflows only when both numbers have the same sign, so the sign of b alone picks the
    // bound.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 featherTimes(qint64 fee, qint64 count) {
    qint64 product = 0;
    if (!__builtin_mul_overflow(fee, count, &product)) return product;
    // A zero factor cannot overflow, so here differing signs mean a result below the minimum and
    // equal signs one above the maximum.
    return (fee < 0) != (count < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}
