#include "models/story.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QJsonObject StoryTextElement::toJson() const {
    QJsonObject o;
    json::put(o, "text"_L1, text);
    json::put(o, "x"_L1, x);
    json::put(o, "y"_L1, y);
    json::put(o, "scale"_L1, scale);
    json::put(o, "rotation"_L1, rotation);
    json::put(o, "align"_L1, align);
    json::put(o, "style"_L1, style);
    json::put(o, "bgColor"_L1, bgColor);
    json::put(o, "textColor"_L1, textColor);
    return o;
}

StoryTextElement StoryTextElement::fromJson(const QJsonObject &o) {
    StoryTextElement t;
    t.text = json::text(o, "text"_L1);
    t.x = json::real(o, "x"_L1, 0.5);
    t.y = json::real(o, "y"_L1, 0.5);
    t.scale = json::real(o, "scale"_L1, 1);
    t.rotation = json::real(o, "rotation"_L1, 0);
    t.align = json::text(o, "align"_L1, u"center"_s);
    t.style = json::text(o, "style"_L1, u"bold"_s);
    t.bgColor = json::integer(o, "bgColor"_L1, 0);
    t.textColor = json::integer(o, "textColor"_L1, 0xFFFFFFFF);
    return t;
}

StorySlide StorySlide::copyWith(const Patch &p) const {
    StorySlide s = *this;
    if (p.pinned) s.pinned = *p.pinned;
    return s;
}

QString StorySlide::myReactionFrom(const QString &wireReaction, bool liked) {
    if (!wireReaction.isEmpty()) return wireReaction;
    return liked ? u"\u2764\uFE0F"_s : QString();
}

bool StoryAuthor::allSeen() const {
    return std::all_of(slides.cbegin(), slides.cend(), [](const StorySlide &s) { return s.seen; });
}

StoryRailItem StoryRailItem::forAuthor(const StoryAuthor &author) {
    StoryRailItem item;
    item.id = author.id;
    const QString firstWord = author.name.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
    item.label = firstWord.isEmpty() ? author.id : firstWord;
    item.initials = author.initials;
    item.av = author.avatar;
    item.ring = author.allSeen() ? QString(kStoryRingSeen) : QString(kStoryRingUnseen);
    return item;
}
