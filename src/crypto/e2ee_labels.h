#pragma once
// The info labels of the two key derivations of a session. Both sides of a session must use
// the same texts, byte for byte, or no message opens; the sender used by the tests reads them
// from here.

namespace e2ee {

/// Info of the HKDF that turns the X3DH input into the shared secret (14 ASCII characters).
inline constexpr char kX3dhInfo[] = "hadrel-x3dh-v1";
/// Info of the HKDF of each root-chain step (20 ASCII characters).
inline constexpr char kRootChainInfo[] = "hadrel-ratchet-rk-v1";

static_assert(sizeof(kX3dhInfo) - 1 == 14);
static_assert(sizeof(kRootChainInfo) - 1 == 20);

}  // namespace e2ee
