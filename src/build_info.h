#pragma once

// What the build was configured with: the version, the build number, the service's hosts and
// its update key. They live in one generated source, so that changing one recompiles that file
// only.

namespace buildinfo {

/// The program's version ("0.24.24").
const char *version();
/// The build number shown beside the version.
const char *buildNumber();
/// The host name of the gRPC service.
const char *serviceHost();
/// The web site's base address, without a trailing slash.
const char *webSite();
/// The service's Ed25519 update key as 44 characters of Base64; empty when the build was given
/// none, and then no release manifest verifies.
const char *updateKey();

}  // namespace buildinfo
