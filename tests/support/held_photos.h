#pragma once
// A photo source for painted-row tests that keeps each request until the test answers it.

#include "widgets/grad_avatar.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

namespace testing_support {

class HeldPhotos : public AvatarPhotoSource {
public:
    QString absoluteUrl(const QString &path) const override { return QStringLiteral("https://media.test") + path; }
    void load(const AvatarPhotoRequest &request, QObject *context, std::function<void(const QImage &)> done) override {
        requests << request;
        pending << std::make_pair(QPointer<QObject>(context), std::move(done));
    }
    /// Answers request `i` (a null image: the photo cannot be had), unless its context is gone.
    void answer(int i, const QImage &image) {
        if (pending[i].first) pending[i].second(image);
    }
    QList<AvatarPhotoRequest> requests;
    QList<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>> pending;
};

}  // namespace testing_support
