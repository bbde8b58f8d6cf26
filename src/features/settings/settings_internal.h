#pragma once
// The pieces of the settings screen shared by its files: navigation, the hover surface of the
// rail, the phone bar, the sub-page header and the section dispatch. Not for other features.

#include "widgets/kit_form.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class AppState;
class KitPlate;
class QPainter;
class TokenSource;

namespace settings {

/// "news" opens the release notes over settings (the section stays); any other id becomes the
/// open section.
void openSection(AppState &state, const QString &id);

/// The view that shows section or sub-page `id` (the account section for "", "news" and any
/// unknown id); made once per shown id, each body follows its own slices.
QWidget *sectionBody(AppState &state, const QString &id);
/// Replaces the body of every section (tests and benchmarks that need a section of their own);
/// an empty function brings the table back.
void overrideSectionBodies(std::function<QWidget *(AppState &, const QString &)> make);

/// The notification, language and help pages; each builds its rows anew when what it shows
/// changes.
QWidget *notifSection(AppState &state);
QWidget *languageSection(AppState &state);
QWidget *helpSection(AppState &state);
/// The help page's version value: the product name and the build's version.
QString versionText();
/// The media server address the call probe of the help page checks: the build setting, or in a
/// development build HADREL_DEV_CALL_MEDIA when it is set.
QString callMediaAddress();

/// The root page's value text of a section: the language name, the theme mode, "2FA".
QString rootValue(const AppState &state, const QString &id);

/// How far the phone bar's title shows for a scroll offset: 0 until hero - 90, 1 from hero - 40.
double revealFor(double offset, double heroHeight);

/// The own banner's address with the photo version appended ("?v=" or "&v="); unchanged for an
/// empty address or a version of 0.
QString bannerAddress(const QString &absoluteUrl, qint64 version);

/// The rail's and results' surface: accent when selected, the hover colour under the mouse,
/// else clear, changing over 160 ms; a press and release anywhere on it taps.
class RailHover : public QWidget {
public:
    RailHover(TokenSource &tokens, bool selected, double radius, std::function<void()> onTap, QWidget *child,
              QMargins padding, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    QWidget *child() const { return _child; }
    QSize sizeHint() const override;

protected:
    /// What a surface without a child draws over its background, inside its padding.
    virtual void paintContent(QPainter &, const QRectF &) {}
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int _kind() const { return _selected ? 2 : _hovered ? 1 : 0; }
    void _retarget();

    TokenSource &_tokens;
    bool _selected;
    bool _hovered = false;
    bool _pressed = false;
    double _radius;
    std::function<void()> _onTap;
    QPointer<QWidget> _child;
    QMargins _padding;
    int _from = 0;  // background kinds: 0 clear, 1 hover, 2 accent
    int _to = 0;
    QVariantAnimation _anim;
};

/// The sub-page header on the desktop: a chevron and the title; a tap anywhere calls onBack. Like
/// every KitTitle it draws nothing in a phone window (the bar offers back there).
class SubBack : public KitTitle {
public:
    SubBack(TokenSource &tokens, QString title, std::function<void()> onBack, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    int shownHeight() const override;

private:
    std::function<void()> _onBack;
};

/// The sub-page header of `title` leading back to `backTo`.
QWidget *subBack(AppState &state, const QString &title, const QString &backTo = QStringLiteral("privacy"));

/// The phone bar: a round glass back button, the title in a glass capsule at `titleOpacity`
/// (shifted down as it fades; no input below 0.5) and a 42 px space that keeps it centred.
class SettingsBar : public QWidget {
public:
    SettingsBar(AppState &state, QString title, std::function<void()> onBack, double topInset, double titleOpacity = 1,
                QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setTitleOpacity(double opacity);
    double titleOpacity() const { return _opacity; }
    QWidget *back() const { return _back; }
    QWidget *capsule() const { return _capsule; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    double _topInset;
    double _opacity;
    QWidget *_back;
    QWidget *_capsule;
    QWidget *_titleLabel;
};

/// The phone window below 1000 px: root page without a section, else the detail view.
QWidget *makeMobileWindow(AppState &state, QWidget *parent);
/// The desktop window from 1000 px.
QWidget *makeDesktopWindow(AppState &state, QWidget *parent);

}  // namespace settings
