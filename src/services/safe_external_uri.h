#pragma once
// The one check before a link leaves the application for the system's URL launcher.

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

/// The parsed address of `text` (trimmed) when it may be opened externally: "http" and "https"
/// with a host, "mailto" and "tel", and any scheme of `extraSchemes`; nothing otherwise.
/// Schemes are compared in lower case.
std::optional<QUrl> safeExternalUri(const QString &text, const QSet<QString> &extraSchemes = {});
