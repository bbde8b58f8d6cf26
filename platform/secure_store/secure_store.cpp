/*
 * Picks the process-wide store once and keeps it. An environment variable can force either kind;
 * otherwise the availability check decides. The result is either the keychain wrapped in the
 * sealed file store, or the memory store.
 */
#include "platform/secure_store/secure_store.h"

#include "platform/secure_store/keychain_secure_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "platform/secure_store/sealed_file_secure_store.h"

#include "platform/files/app_folders.h"

#include <QLoggingCategory>

#include <memory>

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcSecureStore, "hadrel.platform.secure_store")

constexpr auto kChoiceVariable = "HADREL_SECURE_STORE";
constexpr auto kKeychainService = "Hadrel Chat";
constexpr auto kSealedFolder = "sealed-entries";

std::unique_ptr<SecureStore> chooseStore() {
    // Trimmed and lower-cased, so " System " counts as "system".
    const QString choice = qEnvironmentVariable(kChoiceVariable).trimmed().toLower();
    bool useKeychain = false;
    if (choice == QLatin1String("memory")) {
        useKeychain = false;
    } else if (choice == QLatin1String("system")) {
        // No availability check here: with no keychain in reach, operations fail with errors and
        // do not silently land in memory.
        useKeychain = true;
    } else {
        if (!choice.isEmpty())
            qCWarning(lcSecureStore) << "unknown" << kChoiceVariable << "value; choosing by availability";
        useKeychain = KeychainSecureStore::isAvailable();
    }
    std::unique_ptr<SecureStore> store;
    if (useKeychain) {
        // The keychain holds small entries only; larger values go to sealed files beside the
        // preferences, with only a reference in the keychain.
        store = std::make_unique<SealedFileSecureStore>(
            std::make_shared<KeychainSecureStore>(QLatin1String(kKeychainService)),
            AppFolders::applicationSupportDir() + QLatin1String("/") + QLatin1String(kSealedFolder));
    } else {
        store = std::make_unique<MemorySecureStore>();
    }
    qCInfo(lcSecureStore).noquote() << "secure store in use:" << store->description();
    return store;
}

}  // namespace

SecureStore &SecureStore::instance() {
    // Initialised once, even when several threads call at the same time; later changes to the
    // variable have no effect.
    static const std::unique_ptr<SecureStore> store = chooseStore();
    return *store;
}

}  // namespace platform
