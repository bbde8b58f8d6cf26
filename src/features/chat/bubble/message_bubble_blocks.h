#pragma once
// The blocks of a message bubble and of the items under it, for the layout step of
// message_bubble: each block has a size, a paint step at its origin and hit elements.

#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "models/sticker.h"

#include <QList>
#include <QStringList>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct Block {
    QSizeF size;
    std::function<void(QPainter &, QPointF origin, const MessageRowPaint &)> paint;
    QList<std::pair<QRectF, RowAction>> hits;             // relative to the block
    std::shared_ptr<TolvarLinkText> text;                 // a paragraph drawn by `paint`, hit-tested for links
    QPointF textAt;                                       // its origin in the block
    bool mainText = false;                                // the paragraph the list's text selection paints on
    QPointF at;                                           // the block's place in its list
    QStringList pictures;                                 // media addresses its paint step shows
    double pictureWidth = 0;                              // the width they are shown at
    std::optional<CustomSticker> sticker;                 // the sticker its paint step draws
    QList<std::pair<QString, QByteArray>> localPictures;  // "mem:" keys of its pictures
    std::vector<MessageRowLayout::VideoSlot> videos;      // relative to the block
    QList<QRectF> uploadBoxes;                            // relative to the block
    bool currentAudio = false;
    // The tiles that follow the player or an animation, relative to the block.
    QRectF voiceBox, voiceWave;
    bool transcriptAnimates = false;
    QRectF circleBox;
    QRectF starBox;
    bool starActive = false;
    std::vector<MessageRowLayout::AudioColumn> audioColumns;
    std::optional<QRectF> pollField;  // the add row's text field, relative to the block
};

/// A column of blocks, stacked top to bottom and aligned to the start.
class BlockList {
public:
    void add(Block block, double gapAbove = 0);
    void addSpace(double height) { _bottom += height; }
    QSizeF size() const { return {_width, _bottom}; }
    /// Places the blocks into `layout` at `origin`: inside the bubble (`inBubble`) or under it.
    /// Moves the blocks' paint steps and hits into `layout`; the list is spent afterwards.
    void emit(MessageRowLayout &layout, QPointF origin, bool inBubble);
    std::vector<Block> blocks;

private:
    double _width = 0;
    double _bottom = 0;
};

BlockList contentBlocks(const Message &m, const MessageRowFlags &flags, const BubbleEnv &env, const BubbleShape &shape,
                        double maxWidth);
BlockList systemBlock(const Message &m, const BubbleEnv &env);
BlockList commentsBlock(const Message &m, const BubbleEnv &env, double width);
double commentsMinWidth(const BubbleEnv &env);
BlockList reactionsBlock(const Message &m, const BubbleEnv &env, double width);
double reactionsMinWidth(const Message &m);
BlockList tagsBlock(const Message &m, const BubbleEnv &env, double width);
double tagsMinWidth(const QStringList &tags);
/// A built-in sticker as a custom sticker record the renderers draw; none when `id` is not one of
/// the loaded built-in stickers.
std::optional<CustomSticker> builtinStickerRecord(const QString &id);
