// The members of key publication and the vault that the opening of encrypted messages calls,
// until those land: each records its call in `standInCalls` and does the least the opening
// needs of it.

#include "services/tolvar_service_impl.h"

#include "crypto/e2ee_errors.h"
#include "crypto/e2ee_service.h"
#include "crypto/key_manager.h"

#include <QPointer>

E2eeService &TolvarServiceImpl::e2ee() {
    if (!_ownedKeys) throw e2ee::StateError("This window does not own device keys");
    if (!_e2eeService) {
        QPointer<TolvarServiceImpl> self(this);
        _e2eeService = std::make_shared<E2eeService>(E2eeKeyManager(_ownedKeys), [self] {
            return self ? self->_myUserId.value_or(QString()) : QString();
        });
    }
    return *_e2eeService;
}

void TolvarServiceImpl::_scheduleVaultPush() { standInCalls.append(QStringLiteral("_scheduleVaultPush")); }

void TolvarServiceImpl::_scheduleVaultRefetch() { standInCalls.append(QStringLiteral("_scheduleVaultRefetch")); }

QCoro::Task<> TolvarServiceImpl::_finishPublicationForTest() {
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    E2eeKeyManager keys = e2ee().keyManager();
    co_await keys.bindOwner(_myUserId.value_or(QString()));
    if (!self || _generation != generation) co_return;
    _devicePublished = true;
    _undecryptable.clear();
    if (std::exchange(_repaintPending, false)) _needsE2eeRepaint();
}
