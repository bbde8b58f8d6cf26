#pragma once
// ForwardOptions: the sheet over the window in which the user adjusts a prepared forward: hide
// the author's name, hide the single media message's caption, pick another recipient or drop
// the forward. The switches act at once; "Отмена" and "Сохранить" only close the sheet, as does
// a tap on the backdrop. Shown while the state's options flag is set.

#include <QString>
#include <QWidget>

#include <memory>

class AppState;
class GlassPanel;
class HoverButton;
class QLabel;
class QScrollArea;

class ForwardOptions : public QWidget {
    Q_OBJECT
public:
    explicit ForwardOptions(AppState &state, QWidget *parent = nullptr);
    ~ForwardOptions() override;

    QWidget *panel() const;
    /// The line under the title: the author and the forward's summary joined by " · ", or
    /// "Сообщение" when both are empty.
    QString previewText() const;
    /// The caption switch shows (one captioned media message is forwarded).
    bool showsCaptionRow() const;

    /// The preview line for an author and a summary, before translation of the fallback.
    static QString previewLine(const QString &author, const QString &summary);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Slice;
    struct Parts;
    void _refresh(const Slice &slice);
    void _layoutPanel();

    AppState &_state;
    std::unique_ptr<Parts> _parts;  // pointers to the children, which the widget tree owns
    bool _pressOutside = false;
};

/// The view table's factory of "ForwardOptions".
QWidget *makeForwardOptions(AppState &state, QWidget *parent);
