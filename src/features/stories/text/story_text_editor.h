#pragma once
// StoryTextEditor: the full-screen editor of one story text element (its text, type style,
// alignment, box colour and text colour). The creator lays it over its canvas and removes it
// after either callback; cancelling leaves the element it was given untouched.

#include "models/story.h"

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class TokenSource;

namespace story_kit {
class StoryControl;
}

/// The eight text colours (32-bit ARGB as stored in an element), in swatch order.
const QList<qint64> &storyTextColors();
/// The nine box colours: 0 (no box) and then the text colours.
QList<qint64> storyBoxColors();
/// The five style keys in chip order.
const QStringList &storyTextStyleKeys();

/// The editing font of a style key (placed text is drawn with its own, storyPlacedTextFont).
QFont storyEditingFont(const QString &style);

class StoryTextField : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Pastes are plain text whatever the clipboard offers.
    void insertFromMimeData(const QMimeData *source) override;
};

class StoryTextEditor : public QWidget {
    Q_OBJECT
public:
    StoryTextEditor(std::optional<StoryTextElement> initial, std::function<void(StoryTextElement)> onDone,
                    std::function<void()> onCancel, QWidget *parent = nullptr);

    /// "Готово": the trimmed text as an element, or onCancel when nothing is left.
    void _done();
    void cancel();

    void setStyleKey(const QString &style);
    void setAlignKey(const QString &align);
    void setBoxColor(qint64 color);
    void setTextColor(qint64 color);

    QString styleKey() const { return _style; }
    QString alignKey() const { return _align; }
    qint64 boxColor() const { return _bgColor; }
    qint64 textColor() const { return _textColor; }
    StoryTextField *field() const { return _field; }
    /// The rounded box around the field (filled with the box colour).
    QWidget *box() const { return _box; }
    /// The inner margin of the box: none without a box colour.
    int boxMargin() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _apply();
    void _layout();

    std::optional<StoryTextElement> _initial;
    std::function<void(StoryTextElement)> _onDone;
    std::function<void()> _onCancel;
    QString _style = QStringLiteral("bold");
    QString _align = QStringLiteral("center");
    qint64 _bgColor = 0;
    qint64 _textColor = 0xFFFFFFFF;
    bool _shownOnce = false;
    bool _finished = false;

    QWidget *_box = nullptr;
    StoryTextField *_field = nullptr;
    story_kit::StoryControl *_close = nullptr;
    story_kit::StoryControl *_doneButton = nullptr;
    QList<story_kit::StoryControl *> _styleChips;
    QList<story_kit::StoryControl *> _alignButtons;
    QList<story_kit::StoryControl *> _boxSwatches;
    QList<story_kit::StoryControl *> _textSwatches;
    QList<QScrollArea *> _strips;  // the bottom panel's rows: styles, alignments, boxes, colours
};
