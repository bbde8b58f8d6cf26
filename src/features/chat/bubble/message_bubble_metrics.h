/*
 * Gathers the numbers that layoutMessage and paintMessageRow work from, so that the measuring and
 * painting steps agree on the same geometry. Layout turns the gaps, insets and margins into boxes,
 * hit elements and the row height. Paint uses the entrance and delete values to transform those
 * finished boxes and never changes the height.
 */
#pragma once
// Sizes, paddings, radii, durations and the fixed colours of the message row and its bubble.

#include <QColor>
#include <QMarginsF>

namespace bubble {

// Row.
inline constexpr double kTopGapChannel = 16;
// Used only outside channels, where kTopGapChannel wins over both group gaps. The gap counts
// towards the row's height, but the content box starts below it.
inline constexpr double kTopGapContinues = 3;
inline constexpr double kTopGapNewGroup = 9;
// Taken off twice: a list width of 400 leaves 376 for the row, with a floor of 40.
inline constexpr double kRowSidePadding = 12;         // the list's own inset left and right of every row
inline constexpr double kPhoneHighlightAlpha = 0.15;  // the phone list's box under a jumped-to message
inline constexpr double kSelCheckSize = 22;
// Goes on both sides of the circle, so the check takes 22 + 2 * 4 + 8 = 38 and moves the content's
// left edge from 12 to 50.
inline constexpr double kSelCheckPadding = 4;
inline constexpr double kSelCheckGap = 8;
// The ellipse is inset by half of this, which keeps the stroke inside the 22 box.
inline constexpr double kSelCheckBorder = 2;
// Together with kAuthorGap this shifts a group's incoming bubbles by 36, even where no avatar is
// drawn, so the bubbles of one group stay aligned.
inline constexpr double kAuthorSize = 28;
inline constexpr double kAuthorFont = 9.5;
inline constexpr double kAuthorGap = 8;
// The gap is part of the height reported for an item under the bubble, and the item is then drawn
// that much lower in its box. Both steps must use the same value.
inline constexpr double kUnderGapComments = 4;
inline constexpr double kUnderGapReactions = 5;
inline constexpr double kUnderGapTags = 5;

// Entrance, delete animation, long press.
inline constexpr int kEntranceMs = 260;
// Scaled by what is left of the entrance: halfway through, the row sits 7 lower and is drawn at
// 0.97 of its size.
inline constexpr double kEntranceOffsetPx = 14;
inline constexpr double kEntranceScaleFrom = 0.94;
inline constexpr int kSeenLimit = 4000;
inline constexpr int kSnapMs = 600;
// Reached at the end of the delete animation; halfway, the bubble is at 0.925 and half its
// opacity.
inline constexpr double kSnapScaleTo = 0.85;
inline constexpr int kLongPressMs = 500;
inline constexpr double kTapSlopPx = 10;  // a touch that moves further is no tap

// Bubble frame.
inline constexpr double kMaxWidthFactor = 0.76;
inline constexpr double kMaxWidth = 420;
inline constexpr double kRadiusRound = 18;
inline constexpr double kRadiusTight = 6;
// The raster of a translucent bubble keeps 8 free on each side, so a tail longer than that would
// be cut off there.
inline constexpr double kTailReach = 7;
inline constexpr QMarginsF kPadMedia{5, 5, 5, 5};
inline constexpr QMarginsF kPadPoll{12, 10, 12, 8};
inline constexpr QMarginsF kPadVoiceOrFile{12, 8, 12, 8};
// The order is left, top, right, bottom. These margins leave 396 for the content of a 420 wide
// bubble.
inline constexpr QMarginsF kPadText{12, 8, 12, 6};

// Content.
inline constexpr double kTextSize = 13.5;
inline constexpr double kTextLineHeight = 1.28;
inline constexpr double kTextLetterSpacing = -0.15;
inline constexpr double kCaptionLineHeight = 1.4;
inline constexpr double kMetaSize = 10.5;
inline constexpr double kMetaGap = 3;
inline constexpr double kMetaRowTop = 2;
inline constexpr double kMetaTrailingGap = 14;
inline constexpr double kCheckSizeMeta = 15;
inline constexpr double kCheckSizePill = 14;
inline constexpr double kSenderSize = 12.5;
inline constexpr double kSenderBadge = 13;
inline constexpr double kForwardLabelSize = 11;
inline constexpr double kForwardNameSize = 12.5;
inline constexpr double kForwardBelow = 4;
inline constexpr double kQuoteRadius = 9;
inline constexpr QMarginsF kQuotePad{10, 5, 10, 5};
inline constexpr double kQuoteBelow = 6;
inline constexpr double kQuoteTextMax = 280;
inline constexpr double kQuoteBar = 2;
inline constexpr double kCallTile = 36;
inline constexpr double kCallTileRadius = 11;
inline constexpr double kCallButton = 34;
inline constexpr double kCallButtonRadius = 10;
inline constexpr double kGifWidth = 220;
inline constexpr double kGifRadius = 14;
inline constexpr double kGifMinHeight = 120;
inline constexpr double kGifMaxHeight = 280;
inline constexpr double kGifNoAddressHeight = 150;
inline constexpr int kGifDecodeWidth = 440;
inline constexpr double kEmojiSticker = 96;
inline constexpr double kStickerBox = 128;
inline constexpr double kPhotoTileW = 300;
inline constexpr double kPhotoTileH = 185;
inline constexpr double kPhotoTileRadius = 15;
inline constexpr double kAttachTile = 44;
inline constexpr double kAttachMaxText = 200;
inline constexpr double kMediaMax = 260;
inline constexpr double kMediaRadius = 13;
inline constexpr double kCaptionMediaRadius = 15;
inline constexpr double kCaptionMinBlock = 220;
inline constexpr double kCaptionPad = 7;  // the caption column inside a captioned album's bubble
inline constexpr double kStackGap = 6;
inline constexpr double kPillRadius = 11;

// System chip.
inline constexpr QMarginsF kSystemOuter{12, 5, 12, 5};
inline constexpr QMarginsF kChipPad{12, 5, 12, 5};
inline constexpr double kChipRadius = 12;
inline constexpr double kChipSize = 12;
inline constexpr double kChipAlpha = 0.6;

// Under the bubble.
inline constexpr double kReactionSpacing = 5;
inline constexpr QMarginsF kReactionPad{9, 3, 9, 3};
inline constexpr double kReactionRadius = 12;
inline constexpr double kTagSize = 12;
inline constexpr QMarginsF kTagPad{7, 3, 7, 3};
inline constexpr double kTagRadius = 12;
inline constexpr QMarginsF kCommentsPad{12, 9, 10, 9};
inline constexpr double kCommentsRadius = 14;
inline constexpr double kCommentsAvatar = 20;
inline constexpr double kCommentsStackStep = 15;
inline constexpr double kCommentsStackBox = 24;
inline constexpr double kCommentsTapSlop = 18;

// The sender's tag badge after the name is cut at this width.
inline constexpr double kSenderTagMaxWidth = 140;

// Colours that do not follow the theme.
inline constexpr QColor kWarnDark(0xFF, 0x7A, 0x8A);
inline constexpr QColor kWarnLight(0xC4, 0x2A, 0x3E);
inline constexpr QColor kTranslateFailed(0xFF, 0x6B, 0x7E);
inline constexpr QColor kGifBadgeBg(0x08, 0x05, 0x10, 128);
inline constexpr QColor kGifLoading(255, 255, 255, 20);
inline constexpr QColor kGifError(0, 0, 0, 34);
inline constexpr QColor kPillBg(0, 0, 0, 102);
// Alpha below 255 sends these bubbles through the kept rasters instead of a direct path fill. Used
// for incoming bubbles in a dark theme without a wallpaper image.
inline constexpr QColor kIncomingDarkFill(255, 255, 255, 33);
inline constexpr QColor kOutMeta(255, 255, 255, 158);
inline constexpr QColor kInDarkMeta(255, 255, 255, 102);
inline constexpr QColor kOutQuoteFill(255, 255, 255, 38);
// The three selection colours are defaults: a valid colour in MessageRowPaint takes precedence.
inline constexpr QColor kSelectOut(0, 0, 0, 89);
inline constexpr QColor kSelectInDark(255, 255, 255, 61);
inline constexpr QColor kSelectInLight(0, 0, 0, 48);
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kWhite80(255, 255, 255, 204);
inline constexpr QColor kSampleAccent(0x7C, 0x5C, 0xFF);  // samples drawn outside any window
inline constexpr QColor kCommentsGradFrom(0x5C, 0x8C, 0xFF);
inline constexpr QColor kCommentsGradTo(0x7C, 0x5C, 0xFF);

}  // namespace bubble
