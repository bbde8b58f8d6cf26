#pragma once
// The client of the backend's GIF search proxy ("/gifs/" with "search" or "trending"), one per
// window's AppState.

#include <QObject>

class QNetworkAccessManager;

class KlipyService : public QObject {
    Q_OBJECT
public:
    explicit KlipyService(QObject *parent = nullptr);

    QNetworkAccessManager &network() const { return *_network; }

private:
    QNetworkAccessManager *_network;  // child
};
