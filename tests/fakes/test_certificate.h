#pragma once
// A self-signed TLS certificate for 127.0.0.1 and localhost, made fresh for each test run so that
// no key is kept in the tree. Used by the fake backend and by the channels that talk to it.

#include <string>

namespace fakes {

struct TestCertificate {
    std::string certificatePem;  // also the root that clients trust
    std::string privateKeyPem;
};

/// Makes a P-256 key and a certificate valid for a day, for IP 127.0.0.1 and DNS localhost.
/// Throws std::runtime_error when OpenSSL fails.
TestCertificate makeTestCertificate();

/// One certificate per process, made on first use.
const TestCertificate &sharedTestCertificate();

}  // namespace fakes
