#pragma once

// What the build was configured with: the version, the build number and the service's hosts.
// They live in one generated source, so that changing one recompiles that file only.

namespace buildinfo {

/// The program's version ("0.24.24").
const char *version();
/// The build number shown beside the version.
const char *buildNumber();
/// The host name of the gRPC service.
const char *serviceHost();
/// The web site's base address, without a trailing slash.
const char *webSite();

}  // namespace buildinfo
