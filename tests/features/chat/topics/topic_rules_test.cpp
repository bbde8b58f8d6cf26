// The forum views' pure rules: links of a message text, the longest topic title and the rights
// of the topic menu.

#include "features/chat/topics/topic_dialogs.h"
#include "features/chat/topics/topic_links.h"

#include <gtest/gtest.h>

namespace topic_rules_test {

using namespace Qt::Literals::StringLiterals;

TEST(TopicRules, LinksOfAText) {
    // Closing brackets, quotes and sentence marks after a link are not part of it: a path ending
    // in "/a)." is cut to "/a". A host without a dot is no link, and neither is a prefix with only
    // punctuation behind it. The letters' case is kept.
    const struct {
        QString text;
        QStringList links;
    } cases[] = {
        {u"See (https://example.com/a)."_s, {u"https://example.com/a"_s}},
        {u"no full stop http://example"_s, {}},
        {u"Go to www.example.org, now."_s, {u"www.example.org"_s}},
        {u"«https://example.com/x»."_s, {u"https://example.com/x"_s}},
        {u"HTTPS://EXAMPLE.COM/Path!"_s, {u"HTTPS://EXAMPLE.COM/Path"_s}},
        {u"two: http://a.io; https://b.io?x=1\"."_s, {u"http://a.io"_s, u"https://b.io?x=1"_s}},
        {u"<https://c.io/p>."_s, {u"https://c.io/p"_s}},
        {u"nothing after www... or https://)."_s, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(topicLinksIn(c.text), c.links) << c.text.toStdString();
}

TEST(TopicRules, TitlesAreCutAt64UserPerceivedCharacters) {
    const QString family = u"👨‍👩‍👧"_s;  // several code points, one character
    // The title has 1 + 69 = 70 characters, and the cut leaves 1 + 63 = 64. The emoji alone takes
    // 8 UTF-16 units, so a cut by QString's size would keep only 56 of the x's.
    const QString title = family + QString(69, u'x');
    const QString cut = cutTopicTitle(title);
    EXPECT_EQ(cut, family + QString(63, u'x'));
    EXPECT_EQ(cutTopicTitle(u"short"_s), u"short"_s);
}

TEST(TopicRules, TheActionMenuFollowsTheRights) {
    TopicsPage manager;
    manager.canManage = true;
    // A topic with an empty id is the general one. It can be edited by a manager but not removed,
    // and gets a footnote instead.
    TopicInfo general;
    // Rights on the topic itself allow editing, but removing needs the right from the page.
    TopicInfo own{.id = u"t"_s, .canManage = true};
    TopicInfo other{.id = u"t"_s};
    const struct {
        const char *name;
        std::optional<TopicsPage> page;
        TopicInfo topic;
        TopicActionRights rights;
    } cases[] = {
        {"a manager's topic", manager, other, {.edit = true, .remove = true}},
        {"a manager's general topic", manager, general, {.edit = true, .footnote = true}},
        {"an own topic without the right", TopicsPage{}, own, {.edit = true}},
        {"someone else's topic", TopicsPage{}, other, {}},
        {"the general topic without the right", TopicsPage{}, general, {}},
        {"no page", std::nullopt, other, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(topicActionRights(c.page, c.topic), c.rights) << c.name;
}

}  // namespace topic_rules_test
