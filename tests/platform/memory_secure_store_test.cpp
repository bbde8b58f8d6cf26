/*
 * Takes the in-memory store through one chain of awaited reads, writes and removals, in which
 * later steps rely on the entries left by earlier ones.
 */
#include "platform/secure_store/memory_secure_store.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace memory_secure_store_test {

using namespace std::chrono_literals;

TEST(MemorySecureStore, ReadsWritesAndDeletesEntries) {
    platform::MemorySecureStore store;
    EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("k"), 1s)), std::nullopt);
    QCoro::waitFor(store.write(QStringLiteral("k"), QStringLiteral("secret"), 1s));
    QCoro::waitFor(store.write(QStringLiteral("other"), QString(), 1s));
    EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("k"), 1s)), QStringLiteral("secret"));
    // An optional without a value never equals a QString, so this also shows that the entry
    // exists.
    EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("other"), 1s)), QString());
    QCoro::waitFor(store.remove(QStringLiteral("k"), 1s));
    // Removing an unknown key must finish without an error.
    QCoro::waitFor(store.remove(QStringLiteral("never"), 1s));
    EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("k"), 1s)), std::nullopt);
    EXPECT_EQ(store.size(), 1);
}

}  // namespace memory_secure_store_test
