#pragma once
// The laid-out message row, shared by the part files of message_bubble: what the layout step
// made for one width (boxes, paragraphs, paint steps, hit elements) and what paint reads.

#include "features/chat/pane/ctx_target.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_metrics.h"
#include "features/chat/richtext/tolvar_link_text.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

/// One paint step: a block's painter and its origin in row coordinates.
struct RowPaintStep {
    std::function<void(QPainter &, QPointF origin, const MessageRowPaint &)> paint;
    QPointF at = {};
    void operator()(QPainter &p, const MessageRowPaint &mp) const { paint(p, at, mp); }
};

struct MessageRowLayout : RowPaintData {
    double height = 0;
    bool out = false;
    bool system = false;
    QRectF content;  // everything but the top gap and the selection check: the context-menu area
    QRectF bubble;   // the bubble's box (without its tail)
    bool framed = false;
    QPainterPath outline;  // in bubble coordinates
    QColor fill;
    QColor selectionColor;
    std::vector<RowPaintStep> bubbleSteps;  // inside the bubble: follow the delete animation
    std::vector<RowPaintStep> rowSteps;     // the rest of the row
    std::vector<std::shared_ptr<TolvarLinkText>> texts;
    int mainText = -1;  // the paragraph the list's text selection applies to
    QPointF mainTextOrigin;
    QList<RowElement> elements;
    std::vector<RowAction> actions;  // element id - 1
    CtxTarget target;
    QString avatarUrl;  // pictures the row shows, loaded by the list
    QString gifUrl;
    QStringList otherAvatars;                             // the comments bar's recent commenters
    QStringList photoUrls;                                // album photos, video posters, hosted sticker pictures
    double photoWidth = 0;                                // the widest block showing one of them
    QList<std::pair<QString, QByteArray>> localPictures;  // "mem:" picture keys with their bytes
    struct VideoSlot {
        int index = -1;  // the file's position in the message's media
        QRectF rect;     // row coordinates
        MediaFile file;
    };
    std::vector<VideoSlot> videos;  // the album's inline videos
    QList<QRectF> uploadBoxes;      // what an upload step repaints
    bool currentAudio = false;      // an audio tile shows the playing file (its time repaints)
    // The tiles whose look follows the player or an animation (row coordinates).
    QRectF voiceBox;                  // a voice note's tile with its transcript block
    QRectF voiceWave;                 // its waveform (taps and drags seek)
    bool transcriptAnimates = false;  // its transcript shows the dots, the caret or the spinner
    QRectF circleBox;                 // a round video note's frame
    QRectF starBox;                   // a GIF's favourite star
    bool starActive = false;
    struct AudioColumn {
        int index = -1;    // the file's position in the message's media
        double width = 0;  // the text column's own width
        double shown = 0;  // the width it takes now (a step while it eases to `width`)
    };
    std::vector<AudioColumn> audioColumns;  // the audio tiles' text columns
    std::optional<QRectF> pollField;        // row coordinates of the poll's add-row field, while open
    bool hasSpoilers = false;
    QList<CustomSticker> stickers;  // the stickers the row draws, and their boxes
    QList<QRectF> stickerBoxes;
    double selCheckX = 0;

    /// The selection check's circle: centred on the content's height.
    QRectF selCheckBox(double x) const {
        return {x + bubble::kSelCheckPadding, content.center().y() - bubble::kSelCheckSize / 2, bubble::kSelCheckSize,
                bubble::kSelCheckSize};
    }

    /// Adds a hit element and returns its id.
    int addHit(const QRectF &rect, RowAction action) {
        actions.push_back(std::move(action));
        const int id = static_cast<int>(actions.size());
        elements.append(RowElement{id, rect});
        return id;
    }
    const RowAction *action(int id) const {
        return id >= 1 && id <= static_cast<int>(actions.size()) ? &actions[size_t(id - 1)] : nullptr;
    }
};
