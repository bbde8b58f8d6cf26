#pragma once
// The links of a message text as the topic info panel lists them; Qt Core only.

#include <QString>
#include <QStringList>

/// The links of a message text: "http://", "https://" or "www." and what follows up to white
/// space, "<", ">" or a double quote, without trailing punctuation; none in a text without ".".
QStringList topicLinksIn(const QString &text);
