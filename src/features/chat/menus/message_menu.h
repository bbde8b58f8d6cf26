#pragma once
// The message menu of the context-menu overlay: the reaction strip above a glass panel with the
// message's actions (or the saved-message tag palette) and the sent/edited footer; and the
// helpers its rows use to name, load, copy and save a message's files.

#include "models/message.h"
#include "widgets/quiet_reshow.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class GlassPanel;
class QScrollArea;
class QVBoxLayout;

namespace message_menu {

/// Day and time of the message: "Вчера в 12:30", or only one of them when the other is empty.
QString _msgWhen(const AppState &state, const Message &m);
/// A file name for a bare address: the last path segment before any query when it has a dot
/// not at its start, else `stem` + ".webm".
QString _mediaName(const std::optional<QString> &url, const QString &stem);
/// The message's files that can be saved: media with bytes or an address, then the voice note
/// and the round video when they have addresses.
QList<MediaFile> _saveables(const Message &m);
/// The file's bytes under the attachment limit; none on any failure.
QCoro::Task<std::optional<QByteArray>> _mediaBytes(MediaFile file);
/// Puts the file's image on the clipboard with a toast.
QCoro::Task<> _copyImage(QPointer<AppState> state, MediaFile file);
/// Saves the files one after the other, each with its own dialog, then toasts once.
QCoro::Task<> _downloadFiles(QPointer<AppState> state, QList<MediaFile> files);

}  // namespace message_menu

/// The menu for message `index` of the active timeline; an index outside it shows nothing.
/// Its two flags (tag palette, expanded strip) live as long as the menu shows one message.
/// The overlay keeps one for its whole life and points it at each message it opens on, so
/// opening a menu updates the strip and the rows in place instead of building them afresh.
class MsgMenu : public QWidget {
    Q_OBJECT
public:
    MsgMenu(AppState &state, qint64 index, bool outgoing, double width, QWidget *parent = nullptr);

    /// Shows the menu of another message (or the same one opened again) with both flags reset.
    void retarget(qint64 index, bool outgoing);
    /// Hidden until the next retarget; it follows no change of the state meanwhile.
    void park();
    bool parked() const { return _parked; }
    /// The timeline index of the message shown.
    qint64 index() const { return _index; }

    /// The largest box the overlay allows; the panel scrolls when cut to it.
    void setLimit(QSizeF limit);
    QSize sizeHint() const override;
    /// The labels of the action rows in order (the divider as "—"), for tests and the gallery.
    QStringList rowLabels() const;
    /// Chooses the row labelled `label` as a click would; false when none shows.
    bool chooseRow(const QString &label);
    bool paletteShown() const { return _palette; }
    bool stripExpanded() const { return _expanded; }
    /// The strip's chevron: the six quick reactions or all of them.
    void toggleStrip();
    /// The panel's scroll area (its range is non-zero when the rows are cut).
    QScrollArea *panelScroll() const { return _scroll; }
    QWidget *strip() const { return _strip; }

    void refresh();

Q_SIGNALS:
    /// The menu's size hint changed (rows rebuilt, the strip expanded).
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A press on the menu's own gaps is the menu's: it neither closes it nor reaches the barrier.
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Row;
    std::optional<Message> _message() const;
    QList<Row> _items(const Message &m);
    QWidget *_buildStrip(const Message &m);
    QWidget *_buildRows(const QList<Row> &rows, const Message &m, QWidget *reuse);
    QWidget *_buildPalette();
    void _layout();
    QString _signature() const;
    QString _structure() const;
    void _clear();
    bool _updateInPlace(const Message &m);

    AppState &_state;
    qint64 _index;
    bool _outgoing;
    double _width;
    QSizeF _limit{10000, 10000};
    bool _palette = false;
    bool _expanded = false;
    bool _parked = false;
    QString _built;
    QString _builtStructure;  // what the strip and the panel's widgets were made for
    QWidget *_strip = nullptr;
    GlassPanel *_panel = nullptr;
    QScrollArea *_scroll = nullptr;
    QStringList _labels;
    QList<std::function<void()>> _actions;
    QuietReshow _quietChildren;  // the children while the menu is parked
};
