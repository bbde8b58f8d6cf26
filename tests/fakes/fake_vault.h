#pragma once
// The server's side of the key vault on the fake backend: one vault per account (chosen by the
// "x-tolvar-vault-owner" header), GetE2eeBackup, PutE2eeVault that replaces only at the current
// revision (else status 9) and otherwise adds the pushed entries (status 8 past a set size, 7
// for a write proof other than the committed one), and UploadKeys, whose bundles it keeps.
// Handlers run on gRPC threads; every member is safe from any thread.

#include "fakes/fake_backend.h"

#include "chat.pb.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

class FakeVault {
public:
    explicit FakeVault(FakeBackend &backend);

    tolvar::E2eeBackupResponse vault(const std::string &user) const;
    /// Replaces the account's vault as it is served, revision included.
    void setVault(const std::string &user, tolvar::E2eeBackupResponse vault);
    /// Pushes and commits that would leave more entries than this fail with status 8.
    void setEntryLimit(size_t limit);
    /// Every GetE2eeBackup answer waits this long first.
    void setFetchDelay(std::chrono::milliseconds delay);
    std::vector<std::string> names(const std::string &user) const;
    std::vector<tolvar::UploadKeysRequest> uploads(const std::string &user) const;
    int puts(const std::string &user) const;

private:
    struct Account {
        tolvar::E2eeBackupResponse vault;
        int revision = 0;
        std::string proof;
        std::vector<tolvar::UploadKeysRequest> uploads;
        int puts = 0;
    };
    Account &_account(const std::string &user);
    FakeReply _get(const FakeCall &call);
    FakeReply _put(const FakeCall &call);
    FakeReply _upload(const FakeCall &call);

    mutable std::mutex _mutex;
    std::map<std::string, Account> _accounts;
    size_t _limit = 100000;
    std::chrono::milliseconds _fetchDelay{0};
};

}  // namespace fakes
