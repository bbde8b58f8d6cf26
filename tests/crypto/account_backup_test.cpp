// The legacy password backup: the key derivation (off the UI thread), the boxes and the
// progress of one version-1 vault, against boxes written on bare OpenSSL.

#include "crypto/account_backup.h"
#include "crypto/e2ee_errors.h"
#include "fakes/vault_builder.h"
#include "support/task_outcome.h"

#include "chat.pb.h"
#include "support/utf8.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace account_backup_test {

namespace {

using testing_support::s;

// deriveKey returns a task, so run waits for its outcome before the key is compared with the one
// the helper derives from the same password and user.
TEST(AccountBackup, DerivesTheLegacyKeyOnAWorker) {
    const QString user = s("ученик-3");
    const auto derived = testing_support::run(AccountBackup::deriveKey(s("пароль 1"), user));
    ASSERT_TRUE(derived.value);
    EXPECT_EQ(*derived.value, vault_test::legacyKey(s("пароль 1"), user));
    // The same password under another user id must give another key, so the user takes part in the
    // derivation.
    EXPECT_NE(*derived.value, vault_test::legacyKey(s("пароль 1"), s("ученик-4")));
}

TEST(AccountBackup, OpensOnlyWholeBoxesOfItsKey) {
    const QByteArray key(32, '\x21');
    const QByteArray box = vault_test::legacyBox(key, "hello");
    EXPECT_EQ(AccountBackup::open(key, box), QByteArray("hello"));
    // A box around no bytes is a success that yields an empty QByteArray, unlike the refusals
    // below, which test as false.
    EXPECT_EQ(AccountBackup::open(key, vault_test::legacyBox(key, {})), QByteArray());
    EXPECT_FALSE(AccountBackup::open(QByteArray(32, '\x22'), box));
    EXPECT_FALSE(AccountBackup::open(key, box.left(27)));
    QByteArray flipped = box;
    // The XOR with 0x40 changes a single bit under the right key, so the refusal shows that
    // altered contents are detected and not returned as garbage.
    flipped[14] = char(flipped[14] ^ 0x40);
    EXPECT_FALSE(AccountBackup::open(key, flipped));

    EXPECT_EQ(AccountBackup::openJson(key, vault_test::legacyBox(key, R"({"a":1})")),
              QJsonValue(QJsonObject{{s("a"), 1}}));
    // Both boxes open under the key but hold no valid JSON, and openJson answers with no value
    // instead of throwing.
    EXPECT_FALSE(AccountBackup::openJson(key, vault_test::legacyBox(key, "not json")));
    EXPECT_FALSE(AccountBackup::openJson(key, vault_test::legacyBox(key, "\xff\xfe{}")));
}

TEST(LegacyVaultProgress, CountsAndMatchesItsVault) {
    const QByteArray key(32, '\x31');
    const auto vault =
        vault_test::legacyVault(key, vault_test::identityBundle(1, 2), {{s("m1"), s("a")}, {s("m2"), s("b")}});
    const LegacyVaultProgress progress(s("u1"), vault);
    // One identity bundle and two history entries make 3; the vault without history below counts
    // 1.
    EXPECT_EQ(progress.total(), 3);
    EXPECT_EQ(progress.opened(), 0);
    EXPECT_FALSE(progress.complete());
    EXPECT_TRUE(progress.matches(s("u1"), vault));
    EXPECT_FALSE(progress.matches(s("u2"), vault));

    auto otherRevision = vault;
    otherRevision.set_revision("rev-2");
    auto otherBox = vault;
    // Index 1 is the entry for m2. It gets a fresh box of the same text "b", so the match must go
    // by the stored box and not by the text inside it.
    otherBox.mutable_history(1)->set_blob(vault_test::legacyBox(key, "b").toStdString());
    auto fewer = vault;
    fewer.mutable_history()->RemoveLast();
    auto repeated = vault;
    repeated.mutable_history(1)->set_msg_id("m1");
    for (const auto *changed : {&otherRevision, &otherBox, &fewer, &repeated}) {
        EXPECT_FALSE(progress.matches(s("u1"), *changed));
    }

    const auto identityOnly = vault_test::legacyVault(key, vault_test::identityBundle(1, 2), {});
    LegacyVaultProgress single(s("u1"), identityOnly);
    EXPECT_EQ(single.total(), 1);
    // With a total of 1, filling in the identity is all that completeness needs.
    single.identity = vault_test::identityBundle(1, 2);
    EXPECT_TRUE(single.complete());
}

TEST(LegacyVaultProgress, RefusesEmptyOrRepeatedIds) {
    const QByteArray key(32, '\x31');
    for (const auto &ids : {QList<QPair<QString, QString>>{{s(""), s("x")}},
                            QList<QPair<QString, QString>>{{s("m1"), s("x")}, {s("m1"), s("y")}}}) {
        const auto vault = vault_test::legacyVault(key, {}, ids);
        try {
            // The check runs in the constructor, so a temporary is enough to trigger it.
            LegacyVaultProgress(s("u1"), vault);
            ADD_FAILURE() << "accepted";
        } catch (const e2ee::FormatError &e) {
            EXPECT_STREQ(e.what(), "Invalid legacy history index");
        }
    }
}

}  // namespace

}  // namespace account_backup_test
