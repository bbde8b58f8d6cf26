/*
 * The network manager is a child, so it is deleted with the service.
 */
#include "state/klipy_service.h"

#include <QNetworkAccessManager>

KlipyService::KlipyService(QObject *parent)
    : QObject(parent),
      _network(new QNetworkAccessManager(this)) {}
