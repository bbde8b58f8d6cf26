#pragma once
// The demo group "Документы": a PDF written with QPdfWriter, a 900 KiB text, a log stated as
// 2 MiB, an HTML page, an SVG named without a picture extension, clip.MOV, and a file whose
// address answers 404, so that the document page can be tried by hand. The web half serves the
// files under "/media/docs_".

#include "fakes/fake_backend.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace local_backend {

/// Adds the group to every chat list and answers its history. Call after the demo service has
/// scripted its methods.
void seedDocuments(fakes::FakeBackend &backend);
/// The bytes and content type of one of the group's media paths, or none for any other path.
std::optional<std::pair<QByteArray, QByteArray>> demoDocumentFile(const QString &path);

}  // namespace local_backend
