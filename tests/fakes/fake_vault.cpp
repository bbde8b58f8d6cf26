/*
 * Serves three RPCs on a fake backend from in-memory, per-user accounts, so client code can run
 * against a vault without a server. The constructor registers the handlers, while the public
 * methods let a test seed accounts and inspect them afterwards. Both sides share the account map
 * and settings under one mutex.
 */
#include "fakes/fake_vault.h"

#include <QByteArray>

namespace fakes {

namespace {

// The header carries the id percent-encoded where it is not printable ASCII.
std::string ownerOf(const FakeCall &call) {
    // A missing header yields an empty id, so calls without one share a single account.
    const std::string header = call.header("x-tolvar-vault-owner").value_or(std::string());
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(header)).toStdString();
}

}  // namespace

// The handlers capture this, so the object must outlive any call the backend can still dispatch.
FakeVault::FakeVault(FakeBackend &backend) {
    backend.on("/tolvar.ChatService/GetE2eeBackup", [this](const FakeCall &call) { return _get(call); });
    backend.on("/tolvar.ChatService/PutE2eeVault", [this](const FakeCall &call) { return _put(call); });
    backend.on("/tolvar.ChatService/UploadKeys", [this](const FakeCall &call) { return _upload(call); });
}

// Callers must already hold _mutex. Even a read creates the account, starting at revision "r0",
// the value a first replacing put has to expect.
FakeVault::Account &FakeVault::_account(const std::string &user) {
    auto [it, added] = _accounts.try_emplace(user);
    if (added) {
        it->second.vault.set_vault_version(0);
        it->second.vault.set_supported_version(2);
        it->second.vault.set_revision("r0");
    }
    return it->second;
}

tolvar::E2eeBackupResponse FakeVault::vault(const std::string &user) const {
    std::lock_guard lock(_mutex);
    return const_cast<FakeVault *>(this)->_account(user).vault;
}

// Swaps only the vault: the stored proof, put count and revision counter carry on as they were.
void FakeVault::setVault(const std::string &user, tolvar::E2eeBackupResponse vault) {
    std::lock_guard lock(_mutex);
    Account &account = _account(user);
    account.vault = std::move(vault);
}

void FakeVault::setEntryLimit(size_t limit) {
    std::lock_guard lock(_mutex);
    _limit = limit;
}

void FakeVault::setFetchDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(_mutex);
    _fetchDelay = delay;
}

std::vector<std::string> FakeVault::names(const std::string &user) const {
    std::lock_guard lock(_mutex);
    std::vector<std::string> out;
    for (const auto &entry : const_cast<FakeVault *>(this)->_account(user).vault.history())
        out.push_back(entry.msg_id());
    return out;
}

std::vector<tolvar::UploadKeysRequest> FakeVault::uploads(const std::string &user) const {
    std::lock_guard lock(_mutex);
    return const_cast<FakeVault *>(this)->_account(user).uploads;
}

int FakeVault::puts(const std::string &user) const {
    std::lock_guard lock(_mutex);
    return const_cast<FakeVault *>(this)->_account(user).puts;
}

FakeReply FakeVault::_get(const FakeCall &call) {
    std::lock_guard lock(_mutex);
    return FakeReply::of(_account(ownerOf(call)).vault, _fetchDelay);
}

FakeReply FakeVault::_put(const FakeCall &call) {
    const auto put = call.requestAs<tolvar::E2eeBackupPutRequest>();
    std::lock_guard lock(_mutex);
    Account &account = _account(ownerOf(call));
    // Counted before the checks, so refused puts show up in puts() too.
    ++account.puts;
    tolvar::E2eeBackupResponse &vault = account.vault;
    if (put.replace_vault()) {
        // Compare-and-swap: of two replacing puts that both expect "r0", the first moves the vault
        // to "r1" and the second fails.
        if (put.expected_revision() != vault.revision()) {
            return FakeReply::failure(grpc::StatusCode::FAILED_PRECONDITION, "revision moved");
        }
        if (size_t(put.history_size()) > _limit)
            return FakeReply::failure(grpc::StatusCode::RESOURCE_EXHAUSTED, "full");
        vault.clear_history();
        vault.set_identity_blob(put.identity_blob());
        vault.set_identity_present(!put.identity_blob().empty());
        account.proof = put.write_proof();
    } else {
        // Appending needs the proof stored by the last replace; a new account, at version 0,
        // refuses it.
        if (vault.vault_version() != 2 || put.write_proof() != account.proof) {
            return FakeReply::failure(grpc::StatusCode::PERMISSION_DENIED, "write proof");
        }
        // Stored and incoming entries count together: with a limit of 3 and 2 stored, one more
        // fits, but two are refused whole.
        if (size_t(vault.history_size() + put.history_size()) > _limit) {
            return FakeReply::failure(grpc::StatusCode::RESOURCE_EXHAUSTED, "full");
        }
    }
    for (const auto &entry : put.history()) *vault.add_history() = entry;
    vault.set_vault_version(put.vault_version());
    // Appends advance the revision as well, so a replace based on an earlier fetch is rejected.
    vault.set_revision("r" + std::to_string(++account.revision));
    return FakeReply::of(tolvar::Empty());
}

FakeReply FakeVault::_upload(const FakeCall &call) {
    const auto upload = call.requestAs<tolvar::UploadKeysRequest>();
    std::lock_guard lock(_mutex);
    // The account comes from the request body here, not from the owner header.
    _account(upload.expected_owner_uid()).uploads.push_back(upload);
    return FakeReply::of(tolvar::Empty());
}

}  // namespace fakes
