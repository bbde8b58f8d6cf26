// The key store chain of the key store crash test, shared by the test and its writer (included
// into an anonymous namespace of each).

constexpr auto kCrashOwner = "crash-owner";
constexpr auto kCrashSessionKey = "peer";
constexpr auto kCrashProgressName = "crash.progress";
constexpr auto kCrashMessagesFile = "/messages.json";
// Credential Manager's limit on one entry.
constexpr qsizetype kCrashEntryLimit = 2560;

struct CrashKeyStore {
    std::shared_ptr<e2ee_test::FileSecureStore> keychain;
    std::shared_ptr<platform::SealedFileSecureStore> sealed;
    std::shared_ptr<platform::PreferencesStore> preferences;
    std::shared_ptr<PrefsKeyStore> prefs;
};

// Entry files under <folder>/keychain with the Windows entry limit, large values sealed under
// <folder>/sealed, no plain preferences.
inline CrashKeyStore crashKeyStore(const QString &folder) {
    CrashKeyStore chain;
    chain.keychain =
        std::make_shared<e2ee_test::FileSecureStore>(folder + QStringLiteral("/keychain"), kCrashEntryLimit);
    chain.sealed =
        std::make_shared<platform::SealedFileSecureStore>(chain.keychain, folder + QStringLiteral("/sealed"));
    chain.preferences = std::make_shared<platform::PreferencesStore>(QString());
    chain.prefs = std::make_shared<PrefsKeyStore>(QLatin1String(kCrashOwner), *chain.sealed, *chain.preferences);
    return chain;
}
