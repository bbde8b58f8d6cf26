#pragma once
// The chat ids the state tests share: a group, a direct chat of the two test users, and the one
// chat of a timeline test.

#include <QString>

namespace testing_support {

inline const QString kGroup = QStringLiteral("g1");
inline const QString kDm = QStringLiteral("dm_u1_u2");
inline const QString kChat = QStringLiteral("c1");

}  // namespace testing_support
