/*
 * Turns a chat, the facts gathered about it and the width left for text into the values one row
 * paints. chatRowTextWidth derives that width from the full row, and chatRowFace uses it to drop
 * the pin and the time when the column is narrow. Neither function keeps state.
 */
#include "features/chat/sidebar/chat_row_face.h"

#include "features/chat/sidebar/sidebar_metrics.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "util/label_text.h"

#include <algorithm>

double chatRowTextWidth(double rowWidth) {
    // A row narrower than its paddings and avatar gets a text column of 0, not a negative one.
    return std::max(0.0,
                    rowWidth - 2 * sidebar_metrics::kRowPadX - sidebar_metrics::kAvatar - sidebar_metrics::kAvatarGap);
}

ChatRowFace chatRowFace(const Chat &chat, const ChatRowFacts &facts, double textWidth) {
    ChatRowFace face;
    // Names and lines from outside are cut to one short line before anything shapes them.
    face.title = facts.saved ? l10n::tr("Избранное") : label_text::isolated(chat.name);
    face.openFill = facts.fixedActive.value_or(facts.open);
    face.bookmark = facts.saved;
    face.onlineDot = chat.online && !facts.saved;

    QString draft;
    QString preview;
    if (facts.typing && !facts.saved) {
        face.previewKind = ChatRowFace::Preview::typing;
        face.preview = label_text::singleLine(*facts.typing);
    } else {
        // A fixed open state bypasses both drafts and the live preview line and reads the line
        // stored in the chat itself.
        if (facts.fixedActive) {
            preview = chat.prev;
        } else if (facts.open) {
            draft = facts.openDraft;
            preview = facts.previewLine;
        } else {
            draft = facts.draftPreview;
            preview = facts.previewLine;
        }
        if (!draft.isEmpty()) {
            face.previewKind = ChatRowFace::Preview::draft;
            face.preview = label_text::singleLine(QString(draft).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        } else {
            face.preview = l10n::localizeChatPreview(label_text::singleLine(preview));
        }
    }

    face.showCall = facts.call;
    face.showMute = chat.mute;
    face.showPin = chat.pin && textWidth > sidebar_metrics::kPinMinText;
    face.showTime = textWidth > sidebar_metrics::kTimeMinText;
    // The checks disappear along with the time, and a count outside 0 to 2 is clamped, so 3 shows
    // as 2.
    face.checks = face.showTime ? std::clamp(facts.checks, 0, 2) : 0;
    face.time = face.showTime ? chat.timeLabel() : QString();
    face.mention = chat.mentionCount > 0;
    if (chat.unread > 0) face.unread = QString::number(chat.unread);
    face.mutedPill = chat.mute;
    return face;
}
