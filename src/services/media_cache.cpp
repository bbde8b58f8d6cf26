#include "services/media_cache.h"

#include <QObject>

namespace {

struct Hook {
    QPointer<QObject> owner;
    MediaCache::RecoveryHook run;
};

Hook &hook() {
    static Hook value;
    return value;
}

}  // namespace

void MediaCache::setRecoveryHook(QObject *owner, RecoveryHook run) { hook() = Hook{owner, std::move(run)}; }

void MediaCache::clearRecoveryHook(const QObject *owner) {
    if (hook().owner.data() == owner) hook() = Hook{};
}

bool MediaCache::holdsRecoveryHook(const QObject *owner) { return owner && hook().owner.data() == owner; }

void MediaCache::recoverMedia() {
    const Hook current = hook();
    if (current.owner && current.run) current.run();
}
