/* Preloaded into the loopback SFU: its ICE gathering leaves loopback interfaces out, so the
 * interface list it reads shows them as ordinary interfaces and 127.0.0.1 becomes a candidate.
 * Used only by the tests' SFU fixture and the local backend. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>

int getifaddrs(struct ifaddrs **list) {
    static int (*real)(struct ifaddrs **) = 0;
    if (!real) real = (int (*)(struct ifaddrs **))dlsym(RTLD_NEXT, "getifaddrs");
    if (!real) return -1;
    int result = real(list);
    if (result != 0) return result;
    for (struct ifaddrs *item = *list; item; item = item->ifa_next) item->ifa_flags &= ~(unsigned)IFF_LOOPBACK;
    return 0;
}
