/*
 * Feeds a table of texts to safeExternalUri and compares each result with the exact URL text
 * expected, or with a refusal. Accepted texts come back trimmed and with scheme and host in lower
 * case.
 */
#include "services/safe_external_uri.h"

#include <gtest/gtest.h>

namespace safe_external_uri_test {

TEST(SafeExternalUri, AllowsWebLinksWithAHostAndTheFewSafeSchemes) {
    struct Case {
        const char *text;
        const char *expected;  // nullptr: refused
        // Schemes this case allows on top of the built-in ones; the same spotify text is accepted
        // with it and refused without. "Spotify" matches "spotify:", so case does not matter.
        QSet<QString> extra = {};
    };
    const QSet<QString> spotify{QStringLiteral("Spotify")};
    const Case cases[] = {
        {"  https://example.com/a?b=c  ", "https://example.com/a?b=c"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://Example.com/x", "https://example.com/x"},
        {"https://", nullptr},
        {"https:///path-only", nullptr},
        {"MAILTO:someone@example.com", "mailto:someone@example.com"},
        {"tel:+15551234", "tel:+15551234"},
        {"javascript:alert(1)", nullptr},
        {"JavaScript:alert(1)", "javascript:alert(1)", {QStringLiteral("javascript")}},
        {"file:///etc/passwd", nullptr},
        {"ftp://example.com/f", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"spotify:track:123", "spotify:track:123", spotify},
        {"spotify:track:123", nullptr},
        {"example.com", nullptr},
        {"", nullptr},
        {"http://exa mple.com", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = safeExternalUri(QString::fromUtf8(c.text), c.extra);
        if (c.expected == nullptr) {
            // The streamed text is evaluated only when the check fails, so an empty result is not
            // dereferenced.
            EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        } else {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.expected));
        }
    }
}

}  // namespace safe_external_uri_test
