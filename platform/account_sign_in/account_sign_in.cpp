/*
 * Hands out one provider, built on the first call, whose two tasks are already finished when
 * returned.
 */
#include "platform/account_sign_in/account_sign_in.h"

namespace platform {

AccountSignIn &AccountSignIn::instance() {
    static NoAccountSignIn provider;
    return provider;
}

QCoro::Task<> NoAccountSignIn::initialize() { co_return; }

QCoro::Task<> NoAccountSignIn::signOut() { co_return; }

}  // namespace platform
