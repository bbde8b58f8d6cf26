#pragma once
// The staff screens' shared kit: the top bar and its text action, section captions, cards, the
// field fill, the icon plates of action codes and case kinds, and the multi-line text area. Used
// by the moderation screens, the staff desk and the release-notes screen.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QLabel;
struct ThemeTokens;

/// The top bar of a staff screen. Wide: the title (24, 700) taking the free width, then
/// `actions`; `onBack` is not shown. Compact: a 40-high bar with the title (17, 600) centred and
/// 96 kept free on each side, a back chevron at the left when `onBack` is given, the actions at the
/// right. Both: the header background with a bottom hairline of 0.5; a long title is elided on
/// one line (its whole text stays the label's tool tip).
QWidget *staffNavBar(QWidget *context, const ThemeTokens &tokens, const QString &title, QList<QWidget *> actions,
                     std::function<void()> onBack, bool wide);

/// A text action of the bar: 15, weight 500, one line, in the accent text colour or, when `quiet`,
/// in the soft colour; the tap area reaches 10 beyond the text on every side.
QWidget *staffBarAction(const ThemeTokens &tokens, const QString &text, std::function<void()> onTap,
                        bool quiet = false);

/// A section caption: `text` (already translated) upper-cased, 12, weight 500, letter spacing 0.3,
/// in the soft colour.
QLabel *staffCaption(const ThemeTokens &tokens, const QString &text);

/// `child` in a card as wide as its parent: corner radius 16 on the kit surface. The card owns it.
QWidget *staffCard(const ThemeTokens &tokens, QWidget *child);

/// The fill of fields and neutral chips: white at 20/255 (dark) or black at 15/255 (light).
QColor staffFieldFill(const ThemeTokens &tokens);

/// An icon (a path in a 0 0 24 24 box, drawn white) and the colour of its plate.
struct StaffPlate {
    QString icon;
    QColor colour;
    bool operator==(const StaffPlate &) const = default;
};

/// The plate of an action code; any other code gives the history plate in grey.
StaffPlate staffActionPlate(const QString &action);
/// The plate of a case kind; with `appeal` the gavel in teal whatever the kind; any other kind
/// gives the flag in grey.
StaffPlate staffKindPlate(const QString &kind, bool appeal = false);
/// The plate shown for a case: every support ticket gets the support plate, and a case filed as
/// "illegal" is coloured red.
StaffPlate staffCasePlate(const QString &kind, const QString &category, bool appeal = false);
/// `plate` drawn by the kit's plate at `size` (34 list rows, 40 case header, 44 editor).
QWidget *staffPlateView(const StaffPlate &plate, double size, QWidget *parent = nullptr);

/// The staff screens' multi-line field: a borderless plain-text editor on `fill` with corner
/// radius 12, growing from `minLines` to `maxLines` lines and scrolling beyond. With a `limit` the
/// text never grows past it (typed or pasted text is cut there) and a counter "n/limit" shows
/// under the field; the hint and the counter are in the soft colour.
class StaffTextArea : public QWidget {
public:
    struct Args {
        QString hint{};
        int minLines = 2;
        int maxLines = 4;
        std::optional<int> limit{};
        QColor fill{};
        QColor text{};
        QColor soft{};
    };

    explicit StaffTextArea(Args args, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    /// New colours (a theme change) for the fill, the text and the hint and counter.
    void setColours(QColor fill, QColor text, QColor soft);
    QPlainTextEdit *editor() const { return _editor; }
    /// The counter as shown ("n/limit"), or "" without a limit.
    QString counterText() const;
    /// Called after every change of the text.
    std::function<void()> onChanged;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onEdited();
    int _fieldHeight(int width) const;
    int _counterHeight() const;

    Args _args;
    QPlainTextEdit *_editor = nullptr;
    QLabel *_counter = nullptr;
    bool _cutting = false;
};
