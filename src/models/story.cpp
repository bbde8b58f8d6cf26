/*
 * Reads and writes the text elements of a story slide, and derives display values from slides and
 * authors. The seen flags of the slides feed allSeen, which in turn picks the ring colour of the
 * rail item built for an author.
 */
#include "models/story.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QJsonObject StoryTextElement::toJson() const {
    json::Writer writer;
    writer.put("text"_L1, text);
    writer.put("x"_L1, x);
    writer.put("y"_L1, y);
    writer.put("scale"_L1, scale);
    writer.put("rotation"_L1, rotation);
    writer.put("align"_L1, align);
    writer.put("style"_L1, style);
    writer.put("bgColor"_L1, bgColor);
    writer.put("textColor"_L1, textColor);
    return writer.finish();
}

StoryTextElement StoryTextElement::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    StoryTextElement t;
    t.align = r.text("align"_L1, u"center"_s);
    t.bgColor = r.integer("bgColor"_L1, 0);
    t.rotation = r.real("rotation"_L1, 0);
    t.scale = r.real("scale"_L1, 1);
    t.style = r.text("style"_L1, u"bold"_s);
    t.text = r.text("text"_L1);
    // The opaque white default needs the 64-bit field, since it exceeds a signed 32-bit integer.
    t.textColor = r.integer("textColor"_L1, 0xFFFFFFFF);
    t.x = r.real("x"_L1, 0.5);
    t.y = r.real("y"_L1, 0.5);
    return t;
}

StorySlide StorySlide::copyWith(const Patch &p) const {
    StorySlide s = *this;
    if (p.pinned) s.pinned = *p.pinned;
    return s;
}

QString StorySlide::myReactionFrom(const QString &wireReaction, bool liked) {
    // A reaction from the server wins even when liked is false.
    if (!wireReaction.isEmpty()) return wireReaction;
    return liked ? u"\u2764\uFE0F"_s : QString();
}

bool StoryAuthor::allSeen() const {
    // An author without slides counts as all seen, because all_of is true for an empty list.
    return std::all_of(slides.cbegin(), slides.cend(), [](const StorySlide &s) { return s.seen; });
}

StoryRailItem StoryRailItem::forAuthor(const StoryAuthor &author) {
    StoryRailItem item;
    item.id = author.id;
    // Trimming and skipping empty sections make "  Anna   Smith" give "Anna".
    const QString firstWord = author.name.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
    item.label = firstWord.isEmpty() ? author.id : firstWord;
    item.initials = author.initials;
    item.av = author.avatar;
    item.ring = author.allSeen() ? QString(kStoryRingSeen) : QString(kStoryRingUnseen);
    return item;
}
