#pragma once
// The app's own chat links: "https://<web host>/<slug>" on one of the service's web hosts, and
// "tolvar://join/<slug>". Finds them in texts and writes the public link of a chat. Pure QtCore.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

/// The host written into public links: the service host of the build, or the primary web
/// domain when the build sets none.
const QString &tolvarLinkHost();

/// The web hosts an own link may name, in order, without duplicates.
const QStringList &tolvarWebHosts();

/// The own-link expression (case-insensitive, ASCII classes, no anchors). The slug of a match
/// is its first capture group, or the second for the "tolvar://join/" form; see tolvarSlugOf.
const QRegularExpression &tolvarLinkRe();

/// The slug of a match of tolvarLinkRe.
QString tolvarSlugOf(const QRegularExpressionMatch &match);

/// The slug of the first own link anywhere in `text`, or nothing.
std::optional<QString> tolvarSlugIn(const QString &text);

/// "https://" + tolvarLinkHost() + "/" + slug.
QString tolvarLink(const QString &slug);

/// tolvarLinkHost() + "/" + slug: the public link without its scheme, for display.
QString tolvarLinkShort(const QString &slug);

/// A cheap, case-sensitive test that must hold before a text is searched with tolvarLinkRe:
/// the text holds "tolvar://", the app's own domain, or the name of the web domains and a ".".
bool mightContainTolvarLink(const QString &text);

/// The export form of a message text (what copying puts on the clipboard): every mention link
/// "[@name](target)" becomes "@name", and every own chat link becomes "@" and its slug (a match
/// without a slug stays). Never longer than `text`.
QString stripMentionLinks(const QString &text);
