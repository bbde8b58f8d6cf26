#pragma once
// The frame of the administration pages of the chat info modal: the back header that stays, a
// scrolled column under it, and the small text pieces the pages share (captions, notes, the
// segmented choice, the save button that fades while busy). Internal to the modal.

#include "features/modals/chat_info/chat_info_pages.h"

#include <QString>
#include <QStringList>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class TextBlock;
class TokenSource;

namespace chatadmin {

class AdminPage : public chatinfo::ChatInfoPage {
public:
    /// `key` is the chat-info view the page is shown for; back leads to "info".
    AdminPage(AppState &state, Chat chat, QString key, const QString &title, QWidget *parent);
    int preferredHeight(int width) const override;
    QScrollArea *scroll() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Removes every piece of the column. `deferred`: the old ones are deleted once their events
    /// are over (a tap handler may be running inside one of them); else at once.
    void _clearColumn(bool deferred = true);
    /// Appends a piece to the column, `gapBefore` logical pixels under the one before.
    void _add(QWidget *piece, int gapBefore = 0);
    /// Appends an empty gap.
    void _addGap(int height);
    /// True while the modal still shows this page for this chat (checked after every wait).
    bool _stillShown() const;

    QWidget *_column;
    QVBoxLayout *_lines;

private:
    QString _key;
    QWidget *_header;
    QScrollArea *_scroll;
};

/// A caption over a control: dim, 12.
TextBlock *adminCaption(TokenSource &tokens, const QString &text, QWidget *parent = nullptr);
/// A note under a control: faint, 11.5.
TextBlock *adminNote(TokenSource &tokens, const QString &text, QWidget *parent = nullptr);
/// The segmented choice over `labels` (translated here), `selected` chosen; a tap on another
/// reports its index.
QWidget *adminSegment(TokenSource &tokens, const QStringList &labels, int selected, std::function<void(int)> onChanged,
                      QWidget *parent = nullptr);
/// The page's primary button, at 60 % opacity while `faded` (the caller's callback refuses taps
/// then).
QWidget *adminSaveButton(TokenSource &tokens, const QString &label, bool faded, std::function<void()> onTap,
                         QWidget *parent = nullptr);
/// Draws `view` at 60 % opacity, or plainly.
void setAdminFaded(QWidget *view, bool faded);

}  // namespace chatadmin
