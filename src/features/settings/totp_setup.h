#pragma once
// The two-factor set-up page: the full-window overlay on which the signed-in user turns the
// authenticator (time-based one-time codes) on or off. With it off the page starts an enrolment
// once, shows the otpauth address as a QR code and the secret for manual entry, and confirms with
// a six-digit code; with it on it turns it off with a current code. The secret and the address
// live only in this page's memory.

#include "services/auth_calls.h"
#include "util/selectable_editable_text.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class AppState;
class GlassPanel;
class KeyboardAvoid;

namespace settings {

/// Every non-digit removed, then cut to six characters (what the code field keeps).
QString totpDigits(const QString &text);

/// The rotating progress arc of the page: the full ring faint, a 100° arc turning once per
/// 800 ms while shown.
class TotpSpinner : public QWidget {
public:
    TotpSpinner(QColor color, QSize box, QWidget *parent = nullptr);
    QSize sizeHint() const override { return _box; }
    bool spinning() const { return _turn.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor _color;
    QSize _box;
    QVariantAnimation _turn;
};

class TotpSetup : public QWidget {
public:
    explicit TotpSetup(AppState &state, QWidget *parent = nullptr);

    /// Whether the signed-in user has the authenticator on (false when signed out).
    bool _enabled() const;
    void _beginEnroll();
    void _confirm();
    void _disable();
    void _copySecret();

    const std::optional<TotpEnrollment> &enrollment() const { return _enrollment; }
    const std::optional<QString> &error() const { return _error; }
    bool loading() const { return _loading; }
    bool disabling() const { return _disabling; }
    QString code() const { return _code; }
    /// The code field, or nullptr while the body has none.
    SelectableEditableText *codeField() const { return _codeField; }
    /// The QR picture shown, or a null image.
    QImage qrImage() const { return _qr; }
    QWidget *panel() const;
    /// Holds the page in a state for still pictures (the gallery).
    void showForPicture(std::optional<TotpEnrollment> enrollment, bool disabling, std::optional<QString> error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Shape {
        bool enabled = false;
        bool busy = false;
        bool loading = false;
        bool enrolled = false;
        bool disabling = false;
        std::optional<QString> error;
        qint64 localeVersion = 0;
        bool operator==(const Shape &) const = default;
    };
    Shape _shape() const;
    void _rebuild();
    void _layoutPanel();
    void _setCode(const QString &text);
    void _submit(bool enable);
    QWidget *_header();
    QWidget *_enrollBody(bool busy);
    QWidget *_enabledBody(bool busy);
    QWidget *_codeFieldView(std::function<void()> onSubmit);

    AppState &_state;
    QString _account;  // who opened the page
    QString _code;
    std::optional<TotpEnrollment> _enrollment;
    bool _loading = false;
    bool _started = false;
    std::optional<QString> _error;
    bool _disabling = false;
    std::optional<Shape> _built;
    QImage _qr;
    GlassPanel *_panel;
    KeyboardAvoid *_avoid;
    QWidget *_content;
    QPointer<SelectableEditableText> _codeField;
    bool _scrimPressed = false;
};

/// The factory of the view table's "TotpSetup" slot.
QWidget *makeTotpSetup(AppState &state, QWidget *parent);

}  // namespace settings
