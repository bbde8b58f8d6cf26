/*
 * Checks how an install id and a ban mark live in a preferences store. The tests put a value under
 * the key, build a DeviceInstall over the store, call ensure() and look at the id it settled on.
 * Where persistence matters, a second store is opened on the same path, so the state can come only
 * from the file.
 */
#include "services/device_install.h"

#include "platform/preferences/preferences_store.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace device_install_test {

namespace {

const QString kIdKey = QStringLiteral("tolvar_install_id");

TEST(DeviceInstall, StoredIdsAreKeptOnlyWhenValid) {
    struct Case {
        QString stored;
        bool kept;
    };
    // The kept ids have 8 to 64 characters, all ASCII letters, digits, '-' or '_'. "abcdefgh\n" is
    // long enough but fails on its line break.
    const Case cases[] = {
        {QStringLiteral("abc"), false},        {QStringLiteral("abcd efgh"), false},
        {QStringLiteral("abcdefgh"), true},    {QStringLiteral("abcdefg"), false},
        {QString(64, QLatin1Char('Z')), true}, {QString(65, QLatin1Char('Z')), false},
        {QStringLiteral("A-b_9-Z_0"), true},   {QStringLiteral("abcdefgh\n"), false},
        {QStringLiteral("abcdéfgh"), false},   {QString(), false},
    };
    const QRegularExpression minted(QStringLiteral("^[0-9a-f]{32}$"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        {
            platform::PreferencesStore preferences(path);
            preferences.setString(kIdKey, c.stored);
            DeviceInstall install(preferences);
            // Building the object loads nothing; the id appears with ensure().
            EXPECT_TRUE(install.installId().isEmpty());
            install.ensure();
            if (c.kept) {
                EXPECT_EQ(install.installId(), c.stored);
            } else {
                EXPECT_TRUE(minted.match(install.installId()).hasMatch()) << install.installId().toStdString();
            }
        }
        platform::PreferencesStore reopened(path);
        DeviceInstall again(reopened);
        again.ensure();
        EXPECT_EQ(reopened.getString(kIdKey), again.installId()) << "a new id is stored and stays";
    }
}

TEST(DeviceInstall, AnIdOfTheWrongKindIsReplacedAndAStoreThatCannotWriteStillGivesAnId) {
    platform::PreferencesStore memoryOnly{QString()};
    // As text these eight digits would pass the id rules, so it is the stored type that rules them
    // out.
    memoryOnly.setInt(kIdKey, 12345678);
    DeviceInstall install(memoryOnly);
    install.ensure();
    EXPECT_EQ(install.installId().size(), 32);
}

TEST(DeviceInstall, BanMarkIsSetAtOnceEvenWhenItCannotBeStored) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    {
        platform::PreferencesStore preferences(path);
        DeviceInstall install(preferences);
        install.ensure();
        EXPECT_FALSE(install.permanentlyBanned());
        install.markPermanentlyBanned();
        EXPECT_TRUE(install.permanentlyBanned());
    }
    {
        platform::PreferencesStore preferences(path);
        DeviceInstall install(preferences);
        install.ensure();
        EXPECT_TRUE(install.permanentlyBanned());
        install.clearPermanentlyBanned();
        EXPECT_FALSE(install.permanentlyBanned());
        // Clearing removes the key instead of storing false.
        EXPECT_FALSE(preferences.contains(QStringLiteral("tolvar_permanently_banned")));
    }
    platform::PreferencesStore memoryOnly{QString()};
    DeviceInstall install(memoryOnly);
    // Marked without ensure() first: the mark does not depend on an id.
    install.markPermanentlyBanned();
    EXPECT_TRUE(install.permanentlyBanned());
}

}  // namespace

}  // namespace device_install_test
