#pragma once
// A text from a UTF-8 literal, for the tests that spell their texts in Russian.

#include <QString>

namespace testing_support {

inline QString s(const char *text) { return QString::fromUtf8(text); }

}  // namespace testing_support
