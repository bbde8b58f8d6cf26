#pragma once
// The sign-in card's two markdown renderers of a release body: MarkdownPreview, a dense run of
// styled text cut after a few lines with an ellipsis, and MarkdownBody, the article's column of
// blocks (the news feature's block builder with list items as plain text).

#include "features/news/news.h"

#include <QWidget>

#include <memory>

class QTextLayout;

/// The styled runs of the preview of `text`: paragraphs set off by blanks, a hard break as one
/// blank, images dropped, headings brighter and bold.
QList<MdRun> previewRuns(const QString &text);

/// The preview's QTextLayout of `runs` at `width`, cut to `maxLines` lines with "…" at the end of
/// the last line when the text is longer. QLabel cannot elide rich text, hence the layout.
std::unique_ptr<QTextLayout> layoutPreview(const QList<MdRun> &runs, double width, int maxLines);

class MarkdownPreview : public QWidget {
public:
    MarkdownPreview(QString text, int maxLines, QWidget *parent = nullptr);

    const QList<MdRun> &runs() const { return _runs; }
    /// The shown text of the last layout (with its ellipsis, when cut).
    QString shownText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QTextLayout &_layoutFor(int width) const;

    QList<MdRun> _runs;
    int _maxLines;
    mutable int _laidWidth = -1;
    mutable std::unique_ptr<QTextLayout> _laid;
};

/// The look of the article body: the release-notes body with list items as plain text.
MarkdownBodyLook articleBodyLook();

class MarkdownBody : public MarkdownBlocksView {
public:
    explicit MarkdownBody(QString text, QWidget *parent = nullptr);
};
